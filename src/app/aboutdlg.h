#pragma once
// The About box of the system menu: product and version, notices, and the picture of
// the program folder's wx.dll (an image file) on the right.

#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* ProductLine() const { return m_product; }
    QLabel* NoticeLine() const { return m_notice; }
    // Empty when wx.dll is missing or is no image.
    QLabel* Picture() const { return m_picture; }

private:
    QLabel* m_product = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_picture = nullptr;
};
