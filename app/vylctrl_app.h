// The application object.
#pragma once

#include "app.h"

// The application object: InitInstance registers the document template and starts with an empty
// document.
class CVylctrlApp : public CWinApp {
public:
    CVylctrlApp() = default;
    ~CVylctrlApp() override = default;

    BOOL InitInstance() override;

    afx_msg void OnAppAbout();

protected:
    DECLARE_MESSAGE_MAP()
};

extern CVylctrlApp theApp;
