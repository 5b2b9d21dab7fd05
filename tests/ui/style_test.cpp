// The shared looks: tomato captions of a given size, bold labels, buttons tomato while pressed.
#include "platform/ui/Style.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// caption colours the label's WindowText tomato and sets the font's pixel size.
TEST(Style, CaptionsAreTomatoOfTheGivenSize) {
    QLabel title("Rute");
    ui::style::caption(&title, 15);
    EXPECT_EQ(title.palette().color(QPalette::WindowText), QColor("tomato"));
    EXPECT_EQ(title.font().pixelSize(), 15);

    // bold and tomatoText each change one property, so they combine on the same label.
    QLabel version("wKalvo  v.2024-06-13 11:10");
    ui::style::bold(&version);
    ui::style::tomatoText(&version);
    EXPECT_TRUE(version.font().bold());
    EXPECT_EQ(version.palette().color(QPalette::WindowText), QColor("tomato"));
}

// The colour goes through a stylesheet on the ::title subcontrol, so only the caption changes and
// child widgets keep their palette.
TEST(Style, GroupBoxCaptionOnly) {
    QGroupBox box("Avize cu data");
    auto* inside = new QLabel("x", &box);
    ui::style::tomatoCaption(&box);
    EXPECT_TRUE(box.styleSheet().contains("::title"));
    EXPECT_NE(inside->palette().color(QPalette::WindowText), QColor("tomato"));
}

// Pressing turns ButtonText tomato; releasing restores the colour it had before the press.
TEST(Style, ButtonTextIsTomatoOnlyWhilePressed) {
    QPushButton b("Cauta (101)");
    ui::style::tomatoWhilePressed(&b);
    b.show();
    const QColor before = b.palette().color(QPalette::ButtonText);
    QTest::mousePress(&b, Qt::LeftButton);
    EXPECT_EQ(b.palette().color(QPalette::ButtonText), QColor("tomato"));
    QTest::mouseRelease(&b, Qt::LeftButton);
    EXPECT_EQ(b.palette().color(QPalette::ButtonText), before);
}

}  // namespace
