// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/PreviewPanel.h"

#include <QLabel>
#include <QStackedLayout>

// The panel starts as a black area. The stack holds the black widget and the image label, and
// SetVideoWidget adds the player's widget as a third page. Exactly one page shows at a time.
TPreviewPanel::TPreviewPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PreviewPanel"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFrameShape(QFrame::NoFrame);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width makes the layout ask heightForWidth, which keeps the panel at 16:9 (320
    // wide gives 180 high).
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumSize(240, 135);

    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);
    FBlack = new QWidget(this);
    FStack->addWidget(FBlack);
    FImage = new QLabel(this);
    FImage->setObjectName(QStringLiteral("ImagePreview"));
    FImage->setAlignment(Qt::AlignCenter);
    FImage->setMinimumSize(1, 1);
    // With an Ignored policy the label's pixmap never pushes the panel larger. UpdatePixmap sizes
    // the pixmap to the panel instead.
    FImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    FStack->addWidget(FImage);
    FStack->setCurrentWidget(FBlack);
}

void TPreviewPanel::SetVideoWidget(QWidget* widget)
{
    if (!widget)
        return;
    FVideo = widget;
    FVideo->setObjectName(QStringLiteral("VideoWindowPreview"));
    FStack->addWidget(FVideo);
}

bool TPreviewPanel::ShowingFrame() const
{
    return FContentVisible && FStack->currentWidget() == FImage;
}

void TPreviewPanel::SetContentVisible(bool visible)
{
    FContentVisible = visible;
    // A stored converted frame wins over the player's video. If there is neither, the page already
    // showing stays.
    if (!visible)
        FStack->setCurrentWidget(FBlack);
    else if (!FFrame.isNull())
        FStack->setCurrentWidget(FImage);
    else if (FVideo)
        FStack->setCurrentWidget(FVideo);
}

void TPreviewPanel::ShowFrame(const QImage& picture, double pixelAspect)
{
    // The deep copy keeps the frame alive after the caller reuses or frees its image.
    FFrame = picture.copy();
    // A zero or negative aspect falls back to square pixels.
    FPixelAspect = pixelAspect > 0 ? pixelAspect : 1.0;
    UpdatePixmap();
    FContentVisible = true;
    FStack->setCurrentWidget(FImage);
}

void TPreviewPanel::ShowPlayer()
{
    FFrame = QImage();
    FImage->clear();
    FContentVisible = true;
    FStack->setCurrentWidget(FVideo ? FVideo : FBlack);
}

void TPreviewPanel::ClearFrame()
{
    FFrame = QImage();
    FImage->clear();
    // Only the image page is left. If the video or black page is showing, it stays.
    if (FStack->currentWidget() == FImage)
        FStack->setCurrentWidget(FBlack);
}

void TPreviewPanel::UpdatePixmap()
{
    if (FFrame.isNull())
        return;
    // The picture's display shape, as large as the panel holds.
    QSizeF shape(FFrame.width() * FPixelAspect, FFrame.height());
    // For example, a 720x576 frame at pixel aspect 16/15 has the shape 768x576, which a 320x180
    // panel scales to 240x180. Before the panel has a size, the natural shape is kept.
    if (!size().isEmpty())
        shape.scale(QSizeF(size()), Qt::KeepAspectRatio);
    // The 1x1 floor keeps a tiny panel or frame from giving an empty scale target.
    const QSize drawn = shape.toSize().expandedTo(QSize(1, 1));
    FImage->setPixmap(QPixmap::fromImage(FFrame.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TPreviewPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The pixmap is redrawn on every resize so it follows the panel.
    UpdatePixmap();
}
