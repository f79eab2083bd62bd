// Device contexts as objects: CDC holds an HDC; CPaintDC is the one a view paints with.
#pragma once

#include "gdi.h"

class QPainter;
class QWidget;

class CDC {
public:
    CDC() = default;
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }

    HDC m_hDC = nullptr;
};

// Paints one widget for the length of one paint event.
class CPaintDC : public CDC {
public:
    CPaintDC(QWidget* widget, QPainter* painter);
    ~CPaintDC() override;
};
