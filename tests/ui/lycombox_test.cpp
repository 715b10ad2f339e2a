// The login combo driven offscreen: hover, delete icon, choice, look, completion.
#include "platform/messages.h"
#include "ui/lycombox.h"
#include "widget_support/widget_keys.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Drives a CLYComBox offscreen with synthetic Qt events and checks its accessors, signals, grabbed
// pixels and the messages its owner receives. The fixture makes the combo a child of Owner, so a
// message the combo posts ends up in Owner::posted once the posted events are flushed. List tests
// open the popup first and then take their mouse positions from the view's row rectangles. Mouse
// events for the list go to the view's viewport, those for the face and the button to the combo
// itself. Colours print by name so that a failed comparison can be read.
static void PrintTo(const QColor& c, std::ostream* os)
{
    *os << c.name().toStdString();
}

namespace lycombox_test {

namespace {



// The parts of one UmEvent, copied out because Qt deletes a posted event after delivery. data is
// an invalid QVariant when the event carried no QVariant payload.
struct Posted {
    int msg;
    quintptr w;
    qintptr l;
    QVariant data;
};

// The login window's stand-in: keeps every posted message.
class Owner : public QWidget {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == UmEvent::EventType()) {
            const auto* um = static_cast<UmEvent*>(e);
            const QVariant* data = um->PayloadAs<QVariant>();
            posted.push_back({um->Msg(), um->WParam(), um->LParam(), data ? *data : QVariant()});
            return true;
        }
        return QWidget::event(e);
    }
    std::vector<Posted> posted;
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    // Qt's buttons() is the state after the event: a press includes its own button, a release no
    // longer does, and a move here is a plain hover with nothing held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

using widgetkeys::SendKey;
using widgetkeys::SendText;

class LoginCombo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user data 11, 22 and 33 differ from the rows 0 to 2, so a test can tell whether a
        // message carries the row or the data.
        combo.addItem("张三", 11);
        combo.addItem("李四", 22);
        combo.addItem("王五", 33);
        combo.setGeometry(10, 10, 200, 28);
        owner.resize(240, 60);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }

    QWidget* Viewport() { return combo.view()->viewport(); }
    QRect ItemRect(int row) { return combo.view()->visualRect(combo.model()->index(row, 0)); }
    // A quarter of the width left of the centre, to land on the name and clear of the delete icon
    // at the right end: in a row 200 wide starting at 0, x is 99 - 50 = 49.
    QPoint TextPoint(int row) { return ItemRect(row).center() - QPoint(ItemRect(row).width() / 4, 0); }
    QPoint DeletePoint(int row) { return CLYComBox::DeleteArea(ItemRect(row)).center(); }
    void Open()
    {
        combo.showPopup();
        ASSERT_TRUE(combo.view()->isVisible());
    }
    // Moves before pressing, so the row is already hovered as with a real mouse. The combo's
    // message is posted, not sent, so owner.posted is filled only by the flush at the end.
    void Click(QPoint pos)
    {
        SendMouse(Viewport(), QEvent::MouseMove, pos, Qt::NoButton);
        SendMouse(Viewport(), QEvent::MouseButtonPress, pos);
        SendMouse(Viewport(), QEvent::MouseButtonRelease, pos);
        QCoreApplication::sendPostedEvents(&owner);
    }

    // Must be declared before combo: members are destroyed in reverse order, so the combo leaves
    // its parent first and owner never deletes a child that is a member.
    Owner owner;
    CLYComBox combo{&owner};
};

TEST_F(LoginCombo, HoverFollowsTheMouseAndPreviewsTheName)
{
    Open();
    EXPECT_EQ(combo.HoverIndex(), 0);  // the current item, no delete icon yet
    EXPECT_FALSE(combo.PointerOverItem());

    SendMouse(Viewport(), QEvent::MouseMove, TextPoint(2), Qt::NoButton);
    EXPECT_EQ(combo.HoverIndex(), 2);
    EXPECT_TRUE(combo.PointerOverItem());
    EXPECT_EQ(combo.currentText(), "王五");

    SendMouse(Viewport(), QEvent::MouseMove, DeletePoint(1), Qt::NoButton);
    EXPECT_EQ(combo.HoverIndex(), 1);
    EXPECT_EQ(combo.currentText(), "李四");

    QEvent leave(QEvent::Leave);
    // Leaving the list keeps the hovered row at 1 and drops only the pointer flag.
    QApplication::sendEvent(Viewport(), &leave);
    EXPECT_EQ(combo.HoverIndex(), 1);
    EXPECT_FALSE(combo.PointerOverItem());

    // Closing without a choice gives the typed name back.
    combo.hidePopup();
    EXPECT_FALSE(combo.IsDropped());
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.currentText(), "张三");
}

// One click on row 1 while row 0 is current: currentAfter is 1 when the click chooses and 0 when
// the choice is kept.
struct ClickCase {
    const char* name;
    bool noDeleteIcon;
    bool onDeleteIcon;
    int currentAfter;
    bool deleteSignal;
    std::optional<qintptr> postedL;  // lParam of the one UM_COMBO_DELETE_ITEM, if posted
};

TEST_F(LoginCombo, ClickOnAnItemChoosesItOrAsksToDeleteIt)
{
    const ClickCase cases[] = {
        {"text chooses", false, false, 1, false, 0},
        {"delete icon asks and keeps the choice", false, true, 0, true, 1},
        {"without delete icons the right end chooses, nothing posted", true, true, 1, false, std::nullopt},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one combo and one owner, so the choice and the recorded messages are
        // reset before each click.
        combo.SetNoDeleteIcon(c.noDeleteIcon);
        combo.setCurrentIndex(0);
        owner.posted.clear();
        QSignalSpy deleteSpy(&combo, &CLYComBox::deleteItemRequested);
        QSignalSpy activatedSpy(&combo, &QComboBox::activated);

        Open();
        Click(c.onDeleteIcon ? DeletePoint(1) : TextPoint(1));

        EXPECT_FALSE(combo.view()->isVisible());
        EXPECT_EQ(combo.count(), 3);  // the owner removes items, never the combo
        EXPECT_EQ(combo.currentIndex(), c.currentAfter);
        // Hovering row 1 previewed its name in the edit field; after a delete request the text has
        // to return to that of row 0.
        EXPECT_EQ(combo.currentText(), combo.itemText(c.currentAfter));
        EXPECT_EQ(activatedSpy.count(), c.deleteSignal ? 0 : 1);
        ASSERT_EQ(deleteSpy.count(), c.deleteSignal ? 1 : 0);
        if (c.deleteSignal) {
            EXPECT_EQ(deleteSpy.at(0).at(0).toInt(), 1);
        }
        if (!c.postedL) {
            EXPECT_TRUE(owner.posted.empty());
            continue;
        }
        ASSERT_EQ(owner.posted.size(), 1u);
        EXPECT_EQ(owner.posted[0].msg, 0x0400 + 1311);
        // lParam tells a choice (0) from a delete request (1); wParam is 1 in both, and the
        // payload is the clicked item's user data, 22.
        EXPECT_EQ(owner.posted[0].w, 1u);
        EXPECT_EQ(owner.posted[0].l, *c.postedL);
        EXPECT_EQ(owner.posted[0].data.toInt(), 22);
    }
}

TEST_F(LoginCombo, HoveredItemIsFilledAndCarriesTheDeleteIcon)
{
    // One pixel darker than grey 180 is enough. The hover fill (222, 234, 198) has a qGray of 224
    // and white has 255, so neither background counts as icon.
    const auto darkIn = [](const QImage& shot, const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(shot.pixel(x, y)) < 180)
                    return true;
        return false;
    };
    // Samples one pixel in from the left edge at half height, to read the fill and not the text.
    const auto fillOf = [this](const QImage& shot, int row) {
        return QColor(shot.pixel(ItemRect(row).left() + 1, ItemRect(row).center().y()));
    };
    Open();
    SendMouse(Viewport(), QEvent::MouseMove, TextPoint(1), Qt::NoButton);
    const QImage shot = Viewport()->grab().toImage();
    EXPECT_EQ(fillOf(shot, 1), QColor(222, 234, 198));
    EXPECT_EQ(fillOf(shot, 0), QColor(255, 255, 255));
    EXPECT_TRUE(darkIn(shot, CLYComBox::DeleteIconRect(ItemRect(1))));
    EXPECT_FALSE(darkIn(shot, CLYComBox::DeleteIconRect(ItemRect(0))));

    combo.SetNoDeleteIcon(true);
    EXPECT_FALSE(darkIn(Viewport()->grab().toImage(), CLYComBox::DeleteIconRect(ItemRect(1))));
}

TEST_F(LoginCombo, FontAndItemHeightOfTheLoginWindow)
{
    // The size is in tenths of a point, so 90 gives the 9.0 points checked below.
    combo.SetFontFace("微软雅黑", 90);
    combo.SetItemHeight(35);
    Open();
    EXPECT_EQ(ItemRect(0).height(), 35);
    // Rows follow each other without a gap: row 2 starts at 2 * 35 = 70.
    EXPECT_EQ(ItemRect(2).top(), 70);
    for (const QFont& f : {combo.ListFont(), combo.EditFont(), combo.lineEdit()->font()}) {
        EXPECT_EQ(f.family(), "微软雅黑");
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 9.0);
    }
}

TEST_F(LoginCombo, FaceBorderTurnsHotOnMouseAndFocus)
{
    const auto leftEdge = [this] { return QColor(combo.grab().toImage().pixel(0, combo.height() / 2)); };
    const auto topEdge = [this] { return QColor(combo.grab().toImage().pixel(combo.width() / 2, 0)); };
    // Focus alone makes the border hot, so it is dropped before the normal colours are read.
    combo.clearFocus();
    EXPECT_EQ(leftEdge(), QColor(226, 227, 234));
    EXPECT_EQ(topEdge(), QColor(171, 173, 179));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), combo.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&combo, &enter);
    EXPECT_EQ(leftEdge(), QColor(181, 207, 231));
    EXPECT_EQ(topEdge(), QColor(61, 123, 173));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&combo, &leave);
    EXPECT_EQ(leftEdge(), QColor(226, 227, 234));

    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(&combo, &focusIn);
    EXPECT_EQ(topEdge(), QColor(61, 123, 173));
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(&combo, &focusOut);
    EXPECT_EQ(topEdge(), QColor(171, 173, 179));
}

TEST_F(LoginCombo, WholeButtonOpensTheList)
{
    // Covers the last pixel column of the combo, the middle of the button and its leftmost column.
    for (int fromRight : {1, CLYComBox::kButtonWidth / 2, CLYComBox::kButtonWidth}) {
        SCOPED_TRACE(fromRight);
        const QPoint at(combo.width() - fromRight, combo.height() / 2);
        SendMouse(&combo, QEvent::MouseButtonPress, at);
        EXPECT_TRUE(combo.view()->isVisible());
        // Closed before the release, so that the next position starts from a closed list and the
        // visible check proves its own press.
        combo.hidePopup();
        SendMouse(&combo, QEvent::MouseButtonRelease, at);
    }
}

TEST_F(LoginCombo, TypingCompletesOnlyWhenAskedAndNotWhileDeleting)
{
    combo.setEditText("");
    SendText(&combo, "李");
    EXPECT_EQ(combo.currentText(), "李");  // completion is off by default

    combo.SetAutoComplete(true);
    combo.setEditText("");
    SendText(&combo, "李");
    EXPECT_EQ(combo.currentText(), "李四");
    // The completed tail is selected, so the next key replaces it.
    EXPECT_EQ(combo.lineEdit()->selectedText(), "四");
    EXPECT_EQ(combo.currentIndex(), 1);

    // Backspace removes only the selected tail; completing again here would bring "四" back and
    // make the text impossible to shorten.
    SendKey(&combo, Qt::Key_Backspace);
    EXPECT_EQ(combo.currentText(), "李");
    SendText(&combo, "x");
    EXPECT_EQ(combo.currentText(), "李x");  // no item starts with it: the typed text stays
}

}  // namespace

}  // namespace lycombox_test
