/*
 * Offers the label's pixmap for saving, copying and dragging. Each action first asks hasImage()
 * and takes its picture from currentImage(), so the label's pixmap is the only state they share.
 */
#include <qt/qrimagewidget.h>

#include <qt/guiutil.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

QRImageWidget::QRImageWidget(QWidget* parent) : QLabel(parent), contextMenu(new QMenu(this))
{
    QAction* saveAction = new QAction(tr("&Save Image..."), this);
    connect(saveAction, &QAction::triggered, this, &QRImageWidget::saveImage);
    contextMenu->addAction(saveAction);
    QAction* copyAction = new QAction(tr("&Copy Image"), this);
    connect(copyAction, &QAction::triggered, this, &QRImageWidget::copyImage);
    contextMenu->addAction(copyAction);
}

bool QRImageWidget::hasImage() const
{
    // A QLabel holds either a text or a pixmap, so the pixmap is null while a text is shown.
    return !pixmap(Qt::ReturnByValue).isNull();
}

QImage QRImageWidget::currentImage() const
{
    if (!hasImage()) return QImage();
    return pixmap(Qt::ReturnByValue).toImage();
}

void QRImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hasImage()) {
        event->accept();
        auto* mime = new QMimeData;
        mime->setImageData(currentImage());
        // The drag object takes ownership of the mime data, and exec() returns only when the drag
        // has ended.
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
    } else {
        QLabel::mousePressEvent(event);
    }
}

void QRImageWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (!hasImage()) return;
    contextMenu->exec(event->globalPos());
}

void QRImageWidget::saveImage()
{
    if (!hasImage()) return;
    const QString name =
        GUIUtil::askSaveFileName(this, tr("Save QR Code"), QString(), tr("PNG Image (*.png)"), nullptr);
    // An empty name writes nothing. No format is passed, so QImage chooses it by the name's
    // suffix.
    if (!name.isEmpty()) currentImage().save(name);
}

void QRImageWidget::copyImage()
{
    if (!hasImage()) return;
    QApplication::clipboard()->setImage(currentImage());
}
