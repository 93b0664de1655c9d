// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/CropView.h"

#include "ui/preview/PreviewPlayer.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The grab area reaches this far on each side of a handle's bar.
constexpr int kGrab = 3;

// One crop handle: the widget is kGrab pixels wider than the bar on each side, which makes it
// easier to grab, and it paints only the bar. Left and right handles are vertical bars and show
// the horizontal resize cursor.
class THandle : public QWidget {
public:
    THandle(bool vertical, QWidget* parent) : QWidget(parent), FVertical(vertical)
    {
        setCursor(vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The bar starts kGrab pixels into the widget because MoveHandle places the widget kGrab
        // before the handle position, so the painted bar begins exactly at that position.
        QRect bar = FVertical ? QRect(kGrab, 0, TCropView::Bar, height()) : QRect(0, kGrab, width(), TCropView::Bar);
        p.fillRect(bar, QColor(255, 210, 0));
    }

private:
    bool FVertical;
};

// Covers the preview; dims the parts outside the handles. Lets the mouse through.
class TShade : public QWidget {
public:
    explicit TShade(TCropView* view) : QWidget(view), FView(view) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor dim(0, 0, 0, 150);
        // HandlePos gives view coordinates, but this widget sits at the preview rectangle, so its
        // own offset is subtracted.
        const QPoint o = -pos();  // view coordinates to this widget's
        const int left = FView->HandlePos(TCropView::sLeft) + o.x();
        // The kept area ends after the right and bottom bars, so the bars stay undimmed; a right
        // handle at 400 keeps x up to 401 and dims from 402.
        const int right = FView->HandlePos(TCropView::sRight) + TCropView::Bar + o.x();
        const int top = FView->HandlePos(TCropView::sTop) + o.y();
        const int bottom = FView->HandlePos(TCropView::sBottom) + TCropView::Bar + o.y();
        const QRect r = rect();
        // The left and right strips span the full height; the top and bottom strips lie only
        // between them, so the corners are not dimmed twice.
        p.fillRect(QRect(QPoint(r.left(), r.top()), QPoint(left - 1, r.bottom())), dim);
        p.fillRect(QRect(QPoint(right, r.top()), QPoint(r.right(), r.bottom())), dim);
        p.fillRect(QRect(QPoint(left, r.top()), QPoint(right - 1, top - 1)), dim);
        p.fillRect(QRect(QPoint(left, bottom), QPoint(right - 1, r.bottom())), dim);
    }

private:
    TCropView* FView;
};

}  // namespace

TCropView::TCropView(QWidget* parent) : QWidget(parent)
{
    // The box never resizes, so FPreview stays valid until the next SetSourceSize.
    setFixedSize(BoxWidth, BoxHeight);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    FShade = new TShade(this);
    const char* names[4] = {"CrLeft", "CrRight", "CrTop", "CrBottom"};
    for (int i = 0; i < 4; ++i) {
        // The index order matches TSide, so the first two handles (left, right) are the vertical
        // ones.
        FHandles[i] = new THandle(i < 2, this);
        FHandles[i]->setObjectName(QString::fromLatin1(names[i]));
        // The view receives each handle's events first and does the dragging itself in
        // eventFilter.
        FHandles[i]->installEventFilter(this);
    }
    // With no source yet, the preview covers the whole box, and the shade and handles are laid out
    // over it.
    SetSourceSize(0, 0);
}

void TCropView::SetSourceSize(int width, int height)
{
    FWidth = width;
    FHeight = height;
    if (width <= 0 || height <= 0) {
        FPreview = rect();
    } else {
        // The fitted picture is centred: a fitted size of 360 by 270 gives an offset of 60, 0.
        const QSize fitted = FitPicture(width, height, QSize(BoxWidth, BoxHeight));
        FPreview =
            QRect((BoxWidth - fitted.width()) / 2, (BoxHeight - fitted.height()) / 2, fitted.width(), fitted.height());
    }
    Arrange();
    // Arrange must run first because handle geometry comes from FPreview; a new source starts with
    // no crop, so the handles sit on the picture's edges.
    PlaceHandles(0, 0, 0, 0);
}

void TCropView::SetVideo(QWidget* video)
{
    FVideo = video;
    // Once the video widget is a child of the view, Arrange can put it on the preview rectangle
    // and lower it under the shade and handles.
    video->setParent(this);
    Arrange();
    video->show();
}

void TCropView::Arrange()
{
    if (FVideo) {
        FVideo->setGeometry(FPreview);
        FVideo->lower();
    }
    FShade->setGeometry(FPreview);
    // The stacking is redone on each call, so a video added later still ends up under the shade,
    // with the handles above everything.
    FShade->raise();
    for (QWidget* handle : FHandles)
        handle->raise();
}

void TCropView::PlaceHandles(int left, int right, int top, int bottom)
{
    const QRect& r = FPreview;
    // Clamping to at least 1 avoids dividing by zero before a source size is known. A 1920-wide
    // source in a 480-wide preview with a left crop of 100 puts the left bar at r.left() +
    // 100*480/1920 = r.left() + 25.
    const int w = std::max(FWidth, 1), h = std::max(FHeight, 1);
    MoveHandle(sLeft, r.left() + left * r.width() / w);
    // The right and bottom bars end at the crop line, so their width is subtracted; with zero crop
    // the bar's last pixel is the preview's last column.
    MoveHandle(sRight, r.left() + r.width() - right * r.width() / w - Bar);
    MoveHandle(sTop, r.top() + top * r.height() / h);
    MoveHandle(sBottom, r.top() + r.height() - bottom * r.height() / h - Bar);
}

void TCropView::SetHandlesVisible(bool visible)
{
    for (QWidget* handle : FHandles)
        handle->setVisible(visible);
    FShade->setVisible(visible);
}

void TCropView::MoveHandle(TSide side, int pos)
{
    FPos[side] = pos;
    const QRect& r = FPreview;
    // The grab area reaches kGrab beyond each side of the bar and spans the whole preview across
    // the other axis.
    if (side == sLeft || side == sRight)
        FHandles[side]->setGeometry(pos - kGrab, r.top(), Bar + 2 * kGrab, r.height());
    else
        FHandles[side]->setGeometry(r.left(), pos - kGrab, r.width(), Bar + 2 * kGrab);
    // The shade is repainted so the dimmed area follows the handle.
    FShade->update();
}

int TCropView::CropOf(TSide side) const
{
    const QRect& r = FPreview;
    switch (side) {
    case sLeft:
        // This converts the pixel position back into source pixels with truncation. With left 0,
        // width 480 and a source 1920 wide, a bar at 25 gives (25+1)*1920/480 = 104.
        return (FPos[sLeft] - r.left() + 1) * FWidth / r.width();
    case sRight:
        // This gives zero when the bar is where PlaceHandles puts it for no crop.
        return (r.left() + r.width() - FPos[sRight] - Bar) * FWidth / r.width();
    case sTop:
        return (FPos[sTop] - r.top() + 1) * FHeight / r.height();
    default:
        return (r.top() + r.height() - FPos[sBottom] - Bar) * FHeight / r.height();
    }
}

bool TCropView::eventFilter(QObject* watched, QEvent* event)
{
    // The watched object's index among the handles is found by search; it is 4 when the object is
    // not a handle, and then default filtering applies.
    int side = int(std::find(FHandles, FHandles + 4, watched) - FHandles);
    if (side >= 4)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            FDragging = true;
            // Global positions are used because the handle moves under the pointer while dragged,
            // which would shift local coordinates.
            FLast = e->globalPosition();
        }
        // A press is consumed whatever the button, but only the left button starts a drag.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        FDragging = false;
        return true;
    }
    // A handle's other events, such as painting, go through unfiltered.
    if (event->type() != QEvent::MouseMove)
        return false;
    auto* e = static_cast<QMouseEvent*>(event);
    // A move without the left button held ends the drag.
    if (!(e->buttons() & Qt::LeftButton)) {
        FDragging = false;
        return true;
    }
    if (!FDragging)
        return true;
    const bool horizontal = side == sLeft || side == sRight;
    // Only the movement along the handle's axis counts, truncated to whole pixels.
    const int delta = int(horizontal ? e->globalPosition().x() - FLast.x() : e->globalPosition().y() - FLast.y());
    if (delta == 0)
        return true;
    // FLast changes only when a move is accepted, so a refused move is measured again from the
    // last accepted point, and the handle does not drift from the pointer.
    const int pos = FPos[side] + delta;
    const int start = horizontal ? FPreview.left() : FPreview.top();
    // With the preview at left 0 and width 480, the allowed positions run from -1 to 478.
    const int size = horizontal ? FPreview.width() : FPreview.height();
    // Inside the picture, and at least 4 pixels from the opposite handle.
    if (pos < start - 1 || pos > start + size - 2)
        return true;
    // With the right bar at 300, the left bar can go no further than 296.
    if ((side == sLeft && pos > FPos[sRight] - 4) || (side == sRight && pos < FPos[sLeft] + 4) ||
        (side == sTop && pos > FPos[sBottom] - 4) || (side == sBottom && pos < FPos[sTop] + 4))
        return true;
    FLast = e->globalPosition();
    MoveHandle(TSide(side), pos);
    // The signal carries the side and its new crop in source pixels.
    emit HandleMoved(side, CropOf(TSide(side)));
    return true;
}
