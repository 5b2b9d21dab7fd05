#pragma once
// Pictures of windows for a person to look at: saved only when WKALVO_SCREENSHOTS names a
// folder (run the GUI tests with WKALVO_TEST_QPA=xcb under xvfb-run to draw them through X).

#include <QString>

class QWidget;

namespace testsupport {

// Saves what widget shows now as <folder>/<name>.png; does nothing without the setting.
void screenshot(QWidget* widget, const QString& name);

}  // namespace testsupport
