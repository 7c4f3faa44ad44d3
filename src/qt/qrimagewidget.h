// The label that shows a QR code image: it saves the image as a PNG file,
// copies it to the clipboard or drags it out. While the label shows a text
// instead (its dialog's error), it offers nothing.
//
// Threads: GUI thread only.
#ifndef YELT_QT_QRIMAGEWIDGET_H
#define YELT_QT_QRIMAGEWIDGET_H

#include <QImage>
#include <QLabel>

class QMenu;

class QRImageWidget : public QLabel
{
    Q_OBJECT

public:
    explicit QRImageWidget(QWidget* parent = nullptr);
    QImage currentImage() const;

public Q_SLOTS:
    void saveImage();
    void copyImage();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool hasImage() const;

    QMenu* contextMenu;
};

#endif // YELT_QT_QRIMAGEWIDGET_H
