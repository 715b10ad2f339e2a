// The cover camera: the grab's image and target, and the editor's camera path driven by frames
// handed to the preview's sink (this machine has no camera).
#include "library/catalogue/covercamera.h"
#include "library/catalogue/dlgbookinfoedit.h"

#include "support/app_globals.h"
#include "support/msg_recorder.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <QVideoWidget>

#include <cstring>

namespace {

using testsupport::MsgRecorder;

// A frame whose left half is red and right half blue.
QVideoFrame TwoColourFrame(int width, int height)
{
    // Paints the frame in memory by mapping it for writing. Two clearly different halves let a
    // test see whether a grab kept left and right in place.
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_BGRA8888));
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < height; ++y) {
        // Rows are found by bytesPerLine, since a row may be padded beyond 4 * width bytes.
        uchar* line = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            // The format stores blue first: a left pixel is 0, 0, 255, 255 and a right one 255, 0,
            // 0, 255.
            const uchar px[4] = {uchar(left ? 0 : 255), 0, uchar(left ? 255 : 0), 255}; // B G R A
            std::memcpy(line + 4 * x, px, 4);
        }
    }
    // The frame must be unmapped before a sink or a converter can map it for reading.
    frame.unmap();
    return frame;
}

TEST(CoverCamera, TheGrabFillsTheCoverBoxAndKeepsTheFramesMiddle)
{
    // Filling 120x160 from 640x480 means a scale of 1/3 to about 213x160 with the sides cut. The
    // frame's centre (320, 240) then lands on (60, 80), inside the green patch, while the corner
    // stays black.
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::black);
    for (int y = 200; y < 280; ++y)
        for (int x = 300; x < 340; ++x)
            frame.setPixel(x, y, qRgb(0, 255, 0));
    const QImage cover = CoverImageFromFrame(frame, QSize(120, 160));
    ASSERT_EQ(cover.size(), QSize(120, 160));
    EXPECT_EQ(QColor(cover.pixel(60, 80)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(cover.pixel(2, 2)), QColor(Qt::black));
    // A null frame gives a null image and no blank cover of the asked size.
    EXPECT_TRUE(CoverImageFromFrame(QImage(), QSize(120, 160)).isNull());
}

TEST(CoverCamera, TheGrabGoesToTheTitlesCoverOrToTheAddModesTemporaryFile)
{
    testsupport::AppGlobals globals;
    LibBookRec copy;
    EXPECT_EQ(CameraGrabTarget(BookEditMode::Add, nullptr), BookTempPictureFile());
    EXPECT_EQ(CameraGrabTarget(BookEditMode::Modify, &copy), QString()); // no title: no file
    // The title's number, not the copy's, names the file, so copies of one title share a cover.
    copy.lbk_uPubBkId = 12;
    EXPECT_EQ(CameraGrabTarget(BookEditMode::Modify, &copy), BookPictureFolder() + "12.jpg");
    EXPECT_EQ(CameraGrabTarget(BookEditMode::View, &copy), BookPictureFolder() + "12.jpg");
    // An empty image is reported as a failed save.
    EXPECT_FALSE(SaveCoverFrame(QImage(), QSize(120, 160), BookTempPictureFile()));
}

// Runs the editor with the application globals in place and records its messages, so no message
// box waits for a click.
class CoverCameraEditor : public testsupport::AppGlobalsTest {
protected:
    MsgRecorder recorder;
};

TEST_F(CoverCameraEditor, WithoutACameraTheEditorSaysSoAndGrabsTheFramesItIsGiven)
{
    CDlgBookInfoEdit dlg(nullptr, BookEditMode::Add);
    EXPECT_FALSE(dlg.GrabButton()->isEnabled());
    EXPECT_FALSE(dlg.CameraFormatButton()->isEnabled());
    // Asked at run time, so the test also holds on a machine with a camera; the messages about a
    // missing one are checked only where none is found.
    const bool noCamera = CCoverCamera::Devices().isEmpty();
    dlg.CameraButton()->click();
    // The button's text names the next action: 关 (off) while the camera is on, 开 (on) while it is
    // off.
    EXPECT_EQ(dlg.CameraButton()->text(), QStringLiteral("关"));
    EXPECT_TRUE(dlg.GrabButton()->isEnabled());
    EXPECT_TRUE(dlg.Camera().IsOn());
    if (noCamera) {
        EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("没有找到摄像头")});
        dlg.CameraFormatButton()->click();
        EXPECT_EQ(recorder.Texts().size(), 2);
    }
    recorder.Clear();
    // No frame yet: the grab writes nothing.
    dlg.OnGrab();
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("摄像头还没有画面，无法抓取")});
    EXPECT_FALSE(QFileInfo::exists(BookTempPictureFile()));
    EXPECT_TRUE(dlg.ShownPicture().isEmpty());

    // Goes straight into the preview's sink, the place where a camera's frames would arrive.
    dlg.Camera().Sink()->setVideoFrame(TwoColourFrame(320, 240));
    dlg.GrabButton()->click();
    ASSERT_EQ(dlg.ShownPicture(), BookTempPictureFile());
    const QImage saved(BookTempPictureFile());
    ASSERT_EQ(saved.size(), dlg.CoverBox()->size());
    // Well below 255 on purpose, as scaling and saving may shift the colours a little. Columns 5
    // and 114 lie close to the two edges of the cover, far from the red and blue border.
    EXPECT_GT(qRed(saved.pixel(5, 80)), 200);   // red on the left
    EXPECT_GT(qBlue(saved.pixel(114, 80)), 200); // blue on the right
    EXPECT_FALSE(dlg.CoverBox()->pixmap().isNull());

    dlg.CameraButton()->click();
    EXPECT_EQ(dlg.CameraButton()->text(), QStringLiteral("开"));
    EXPECT_FALSE(dlg.GrabButton()->isEnabled());
    EXPECT_FALSE(dlg.Camera().IsOn());
    // Frames after switching off are not kept.
    dlg.Camera().Sink()->setVideoFrame(TwoColourFrame(32, 24));
    EXPECT_TRUE(dlg.Camera().LastFrame().isNull());
    // One more round of on and off shows that the switch still works after the first use.
    dlg.CameraButton()->click();
    dlg.CameraButton()->click();
    EXPECT_EQ(dlg.CameraButton()->text(), QStringLiteral("开"));
}

TEST_F(CoverCameraEditor, ThePreviewTakesNoWidthOfTheScreen)
{
    CDlgBookInfoEdit dlg(nullptr, BookEditMode::Add);
    dlg.show();
    // Lets the layout settle first; sizes read before the events are handled could be provisional.
    QCoreApplication::processEvents();
    const QSize before = dlg.size();
    ASSERT_LE(before.width(), 1024);
    dlg.CameraButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.Camera().Preview()->isVisible());
    // Switching on may not widen the window, and the smallest size the layout asks for may not
    // grow beyond it either.
    EXPECT_EQ(dlg.size(), before);
    EXPECT_LE(dlg.minimumSizeHint().width(), before.width());
    // The preview lies inside the editor, beside nothing it covers.
    const QRect preview = dlg.Camera().Preview()->geometry();
    EXPECT_TRUE(dlg.rect().contains(preview));
    EXPECT_EQ(preview.size(), dlg.CoverBox()->size());
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        // Siblings only, because their geometry shares the editor's coordinates. Hidden widgets
        // are passed over, since they may keep an old place under the preview.
        if (w != dlg.Camera().Preview() && w->parentWidget() == &dlg && w->isVisible()) {
            EXPECT_FALSE(w->geometry().intersects(preview)) << w->metaObject()->className();
        }
    }
    dlg.CameraButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.size(), before);
}

TEST_F(CoverCameraEditor, AGrabInModifyModeWritesTheTitlesCoverAtOnce)
{
    // The editor gets a pointer to this record, so it is declared first and outlives the dialog.
    LibBookRec copy;
    copy.lbk_uPubBkId = 7;
    copy.bk_strName = QStringLiteral("书");
    CDlgBookInfoEdit dlg(&copy, BookEditMode::Modify);
    dlg.OnCameraToggle();
    dlg.Camera().Sink()->setVideoFrame(TwoColourFrame(160, 120));
    // No save or OK follows: the file has to exist straight after the grab.
    dlg.OnGrab();
    EXPECT_TRUE(QFileInfo::exists(BookPictureFolder() + "7.jpg"));
    EXPECT_EQ(dlg.ShownPicture(), BookPictureFolder() + "7.jpg");
}

} // namespace
