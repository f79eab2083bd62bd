// Shared pieces of the tests that need the windowing side: the offscreen application.
#pragma once

#include "gui_test_hooks.h"
#include "mfc_test_hooks.h"
#include "test_support.h"
#include "ui_test_driver.h"
#include "widget_names.h"

// A test with an offscreen application and no leaked windows' resources.
class GuiTest : public IsolatedConfigTest {
protected:
    void SetUp() override
    {
        ui_test::EnsureApplication();
        IsolatedConfigTest::SetUp();
    }
};
