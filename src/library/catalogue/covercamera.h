#pragma once
// The cover camera of the book record editor: a camera of the workstation previewed in a
// video widget, whose frames also feed the grab. Frames may come from any source handed to
// the preview's sink (a camera, or a test), so grabbing works the same without a camera.

#include "library/catalogue/bookeditlogic.h"

#include <QCameraDevice>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;
class QVideoWidget;
class QWidget;

// The grabbed frame as the cover box shows it: scaled to fill the box, the overflow cut off
// evenly on both sides.
QImage CoverImageFromFrame(const QImage& frame, const QSize& box);

// The file a grab writes: the title's cover file in modify and view mode (empty for a copy
// without a title), "TMP_PIC.JPG" of the picture folder in add mode.
QString CameraGrabTarget(BookEditMode mode, const LibBookRec* copy);

// Writes the frame as the cover picture (JPEG) at path; false when there is no frame, no path
// or the file cannot be written.
bool SaveCoverFrame(const QImage& frame, const QSize& box, const QString& path);

// "640x480 30fps": one video format of a camera, as the format menu lists it.
QString CameraFormatText(const QCameraFormat& format);

class CCoverCamera : public QObject {
    Q_OBJECT

public:
    // The preview is a child of parent (which owns it), hidden until the camera is switched on.
    explicit CCoverCamera(QWidget* parent);
    ~CCoverCamera() override;

    // The cameras of the workstation, the default one first.
    static QList<QCameraDevice> Devices();

    // Switches the preview on and starts the device when there is one; false without a device.
    bool Start(const QCameraDevice& device);
    void Stop();
    bool IsOn() const { return m_on; }
    bool HasCamera() const { return m_camera != nullptr; }
    const QCameraDevice& Device() const { return m_device; }
    // Uses the format of the running camera; false without one.
    bool SetFormat(const QCameraFormat& format);

    QVideoWidget* Preview() const { return m_preview; }
    // Where the frames arrive (the preview's sink).
    QVideoSink* Sink() const;
    // The newest frame while on, as an image; null before the first one.
    QImage LastFrame() const;

signals:
    void frameArrived();

private:
    void OnFrame(const QVideoFrame& frame);

    QVideoWidget* m_preview;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    QCameraDevice m_device;
    std::unique_ptr<QVideoFrame> m_lastFrame; // kept as it came: converted only when grabbed
    bool m_on = false;
};
