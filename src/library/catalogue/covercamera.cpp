/*
 * Shows a camera's picture in a preview widget, keeps the newest frame and turns a grabbed frame
 * into a cover file. Start builds the capture pipeline and Stop takes it down; in between, OnFrame
 * receives whatever reaches the preview's sink. A grab takes LastFrame, picks its path with
 * CameraGrabTarget and passes both to SaveCoverFrame. The on flag is separate from the camera, so
 * frames from another source are accepted while no device runs.
 */
#include "library/catalogue/covercamera.h"

#include <QCamera>
#include <QDir>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

// A 640x480 frame for a 120x160 box is scaled by the larger ratio, 160/480, to 213x160; x is then
// (213 - 120) / 2 = 46 and y is 0, so the middle 120 columns remain.
QImage CoverImageFromFrame(const QImage& frame, const QSize& box)
{
    if (frame.isNull() || box.isEmpty())
        return QImage();
    const QImage scaled = frame.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = (scaled.width() - box.width()) / 2;
    const int y = (scaled.height() - box.height()) / 2;
    return scaled.copy(x, y, box.width(), box.height());
}

QString CameraGrabTarget(BookEditMode mode, const LibBookRec* copy)
{
    if (mode == BookEditMode::Add || !copy)
        return BookTempPictureFile();
    return copy->CoverFileName(BookPictureFolder());
}

bool SaveCoverFrame(const QImage& frame, const QSize& box, const QString& path)
{
    const QImage cover = CoverImageFromFrame(frame, box);
    if (cover.isNull() || path.isEmpty())
        return false;
    // Saving an image does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return cover.convertToFormat(QImage::Format_RGB32).save(path, "JPG");
}

QString CameraFormatText(const QCameraFormat& format)
{
    return QStringLiteral("%1x%2 %3fps")
        .arg(format.resolution().width())
        .arg(format.resolution().height())
        .arg(qRound(format.maxFrameRate()));
}

CCoverCamera::CCoverCamera(QWidget* parent)
    : m_preview(new QVideoWidget(parent))
{
    m_preview->hide();
    connect(m_preview->videoSink(), &QVideoSink::videoFrameChanged, this, &CCoverCamera::OnFrame);
}

CCoverCamera::~CCoverCamera()
{
    Stop();
}

QList<QCameraDevice> CCoverCamera::Devices()
{
    QList<QCameraDevice> all = QMediaDevices::videoInputs();
    const QCameraDevice preferred = QMediaDevices::defaultVideoInput();
    // Starts at 1 because a default camera at index 0 is already in place; the move keeps the
    // order of the others.
    for (qsizetype i = 1; i < all.size(); ++i)
        if (all[i] == preferred)
            all.move(i, 0);
    return all;
}

QVideoSink* CCoverCamera::Sink() const
{
    return m_preview->videoSink();
}

bool CCoverCamera::Start(const QCameraDevice& device)
{
    Stop();
    // Set before the device is tested: with a null device the call returns false, yet the preview
    // stays on and takes frames.
    m_on = true;
    m_lastFrame.reset();
    m_preview->show();
    if (device.isNull())
        return false;
    m_device = device;
    // The capture pipeline exists only while a device runs: the preview alone takes any frames.
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setVideoOutput(m_preview);
    m_camera = std::make_unique<QCamera>(device);
    m_session->setCamera(m_camera.get());
    m_camera->start();
    return true;
}

void CCoverCamera::Stop()
{
    // Camera and session are created together, so one test covers both. The session lets go of the
    // camera before either is destroyed.
    if (m_camera) {
        m_camera->stop();
        m_session->setCamera(nullptr);
        m_camera.reset();
        m_session.reset();
    }
    m_device = QCameraDevice();
    m_on = false;
    m_lastFrame.reset();
    m_preview->hide();
}

bool CCoverCamera::SetFormat(const QCameraFormat& format)
{
    if (!m_camera)
        return false;
    m_camera->setCameraFormat(format);
    return true;
}

void CCoverCamera::OnFrame(const QVideoFrame& frame)
{
    // Frames that arrive after Stop are dropped here, so they cannot bring back a last frame that
    // Stop has cleared.
    if (!m_on || !frame.isValid())
        return;
    m_lastFrame = std::make_unique<QVideoFrame>(frame);
    emit frameArrived();
}

QImage CCoverCamera::LastFrame() const
{
    return m_lastFrame ? m_lastFrame->toImage() : QImage();
}
