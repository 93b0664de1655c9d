// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/PreviewController.h"

#include "jobs/ControlState.h"
#include "jobs/JobRecord.h"
#include "texts/TextFormats.h"
#include "ui/preview/PreviewPlayer.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/VolumeBar.h"
#include "ui/windows/PreviewPanel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Converts a UTF-8 std::string to a QString.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A slider that reports where it was clicked (the preview seeks there).
class TPositionSlider : public QSlider {
public:
    // Set by the controller; while unset, presses fall back to QSlider's own handling.
    std::function<void(int x)> OnPress;
    explicit TPositionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

protected:
    // A left press on an enabled slider with OnPress reports x and is accepted, so QSlider does
    // not also page or move its handle; other presses go to QSlider.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && isEnabled() && OnPress) {
            OnPress(event->position().toPoint().x());
            event->accept();
            return;
        }
        QSlider::mousePressEvent(event);
    }
    // Dragging with the button held seeks along.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // buttons() is the set held during the move, unlike button() in the press; only moves with
        // the left button held report x.
        if ((event->buttons() & Qt::LeftButton) && isEnabled() && OnPress) {
            OnPress(event->position().toPoint().x());
            event->accept();
            return;
        }
        QSlider::mouseMoveEvent(event);
    }
};

}  // namespace

TPreviewController::TPreviewController(std::unique_ptr<IPreviewPlayer> player, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);  // as the window's middle row
    FPanel = new TPreviewPanel(this);
    // The panel shares the window's width with the job list, 16:9 at any width (resizeEvent).
    FPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FPanel->setMinimumWidth(kLeastPanelWidth);
    FPanel->setMaximumWidth(kMostPanelWidth);
    // The starting height is 9/16 of the least width, 256 * 9 / 16 = 144 pixels, until the first
    // resizeEvent.
    FPanel->setFixedHeight(kLeastPanelWidth * 9 / 16);
    layout->addWidget(FPanel);

    auto* playRow = new QHBoxLayout;
    FBtnPlay = IconButton("BtnPlay", QString(), "media-playback-start", QStyle::SP_MediaPlay, this);
    FBtnPause = IconButton("BtnPause", QString(), "media-playback-pause", QStyle::SP_MediaPause, this);
    FBtnPlay->setToolTip(QStringLiteral("Play"));
    FBtnPause->setToolTip(QStringLiteral("Pause"));
    // Only one of Play and Pause is visible at a time; ShowPlaying switches them.
    FBtnPause->hide();
    connect(FBtnPlay, &QPushButton::clicked, this, &TPreviewController::PlayClicked);
    connect(FBtnPause, &QPushButton::clicked, this, &TPreviewController::PauseClicked);
    auto* slider = new TPositionSlider(this);
    slider->setObjectName(QStringLiteral("SliderPos"));
    // The slider runs 0..1000, a per-mille of the duration; ShowTime and ShowBatchPosition scale
    // positions into that range.
    slider->setRange(0, 1000);
    // A press is only passed on as a signal; the main window decides whether to call SeekTo.
    slider->OnPress = [this](int x) { emit SliderPressed(x); };
    FSliderPos = slider;
    playRow->addWidget(FBtnPlay);
    playRow->addWidget(FBtnPause);
    playRow->addWidget(FSliderPos, 1);
    layout->addLayout(playRow);

    auto* posRow = new QHBoxLayout;
    FLabelPos = new QLabel(QStringLiteral("00:00:00/00:00:00"), this);
    FLabelPos->setObjectName(QStringLiteral("LabelPos"));
    posRow->addWidget(FLabelPos);
    posRow->addStretch(1);
    FBtnMute = IconButton("BtnMute", QString(), "audio-volume-high", QStyle::SP_MediaVolume, this);
    FBtnMute->setCheckable(true);
    // The toggled handler only swaps the icon; applying the volume is left to the main window
    // through MuteClicked.
    connect(FBtnMute, &QPushButton::toggled, this, [this](bool down) {
        FBtnMute->setIcon(down ? QIcon::fromTheme(QStringLiteral("audio-volume-muted"),
                                                  style()->standardIcon(QStyle::SP_MediaVolumeMuted))
                               : QIcon::fromTheme(QStringLiteral("audio-volume-high"),
                                                  style()->standardIcon(QStyle::SP_MediaVolume)));
    });
    FBtnMute->setToolTip(QStringLiteral("Mute"));
    connect(FBtnMute, &QPushButton::clicked, this, &TPreviewController::MuteClicked);
    FVolume = new TVolumeBar(this);
    // The bar starts at FVolumeLevel's default of 4.
    FVolume->SetLevel(FVolumeLevel);
    FVolume->setToolTip(QStringLiteral("Volume"));
    connect(FVolume, &TVolumeBar::LevelChosen, this, &TPreviewController::VolumeChosen);
    FBtnSnapShot = IconButton("BtnSnapShot", QString(), "camera-photo", QStyle::SP_DialogSaveButton, this);
    FBtnSnapShot->setToolTip(QStringLiteral("Snapshot"));
    connect(FBtnSnapShot, &QPushButton::clicked, this, &TPreviewController::SnapshotClicked);
    auto* help = IconButton("BtnHelp", QString(), "help-contents", QStyle::SP_MessageBoxQuestion, this);
    help->setToolTip(QStringLiteral("Help"));
    connect(help, &QPushButton::clicked, this, &TPreviewController::HelpClicked);
    posRow->addWidget(FBtnMute);
    posRow->addWidget(FVolume);
    posRow->addWidget(FBtnSnapShot);
    posRow->addWidget(help);
    layout->addLayout(posRow);
    layout->addStretch(1);

    // A player passed in is used as is; with null a TPreviewPlayer is made on the panel.
    FPlayer = player ? std::move(player) : std::make_unique<TPreviewPlayer>(FPanel);
    // The panel shows the widget the player supplies as its picture.
    FPanel->SetVideoWidget(FPlayer->VideoWidget());
}

TPreviewController::~TPreviewController() = default;

void TPreviewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The height follows the controller's width clamped to 256..640: at 1000 pixels it is 640 * 9
    // / 16 = 360, at 200 it is 144. It is set only when it differs.
    const int width = std::clamp(event->size().width(), kLeastPanelWidth, kMostPanelWidth);
    if (FPanel->height() != width * 9 / 16)
        FPanel->setFixedHeight(width * 9 / 16);
}

bool TPreviewController::Muted() const
{
    return FBtnMute->isChecked();
}

bool TPreviewController::Stopped() const
{
    return FPlayer->Stopped();
}

void TPreviewController::ShowPlaying(bool playing)
{
    FBtnPlay->setVisible(!playing);
    FBtnPause->setVisible(playing);
}

void TPreviewController::ApplyVolume()
{
    // Volume is level x 2000, so the default level 4 gives 8000 and the top level 5 gives 10000;
    // muted gives 0.
    FPlayer->SetVolume(Muted() ? 0 : FVolumeLevel * 2000);
}

bool TPreviewController::AtEnd() const
{
    return FPlayer->Finished();
}

bool TPreviewController::Resume()
{
    // Only a paused player is resumed; a stopped one needs Play or ShowFirstPicture to open a job
    // first.
    if (!FPlayer->Paused())
        return false;
    // Play at the end starts again from the beginning.
    if (AtEnd())
        FPlayer->Seek(0);
    ApplyVolume();
    FPanel->ShowPlayer();
    FPlayer->Play();
    ShowPlaying(true);
    return true;
}

bool TPreviewController::OpenJob(const TOneFile& job)
{
    // Stopping and zeroing the slider come first, so nothing of the previous job stays on show
    // even when Open fails.
    FPlayer->Stop();
    FSliderPos->setValue(0);
    if (!FPlayer->Open(job))
        return false;
    const int64_t total = FPlayer->DurationMs();
    FLabelPos->setText(QStringLiteral("00:00:00/") + Q(DurationText(total)));
    // A zero duration leaves the slider disabled, since positions cannot be scaled against a zero
    // total.
    FSliderPos->setEnabled(total > 0);
    ApplyVolume();
    FPanel->ShowPlayer();
    FBtnSnapShot->setEnabled(true);
    return true;
}

bool TPreviewController::ShowFirstPicture(const TOneFile& job)
{
    if (!OpenJob(job))
        return false;
    // Pausing straight after opening keeps the first picture on show without playing on.
    FPlayer->Pause();
    ShowPlaying(false);
    return true;
}

bool TPreviewController::Play(const TOneFile& job)
{
    if (!OpenJob(job))
        return false;
    FPlayer->Play();
    ShowPlaying(true);
    if (job.IsAudioCD)
        FPlayer->Seek(0);
    return true;
}

void TPreviewController::Pause()
{
    // Pause on a stopped player does nothing and leaves the buttons as they are.
    if (FPlayer->Stopped())
        return;
    FPlayer->Pause();
    ShowPlaying(false);
}

void TPreviewController::Stop()
{
    // Stop is called only on a player that is not already stopped; the buttons go back to Play
    // either way.
    if (!FPlayer->Stopped())
        FPlayer->Stop();
    ShowPlaying(false);
}

void TPreviewController::ShowPosition()
{
    // Only updates while playing; a paused or stopped player keeps its last position on show.
    if (FPlayer->Stopped() || FPlayer->Paused())
        return;
    ShowTime(FPlayer->PositionMs());
    // At the end the player holds the last picture: Play shows again (and starts from the beginning).
    if (AtEnd()) {
        FPlayer->Pause();
        ShowPlaying(false);
    }
}

void TPreviewController::ShowTime(int64_t pos)
{
    const int64_t total = FPlayer->DurationMs();
    FLabelPos->setText(Q(DurationText(pos)) + QLatin1Char('/') + Q(DurationText(total)));
    // 30,000 ms of 120,000 ms sets the slider to 30000 * 1000 / 120000 = 250; with a zero total
    // only the text changes.
    if (total > 0)
        FSliderPos->setValue(static_cast<int>(pos * FSliderPos->maximum() / total));
}

void TPreviewController::SeekTo(int sliderX)
{
    // A player that is stopped and not paused has nothing to seek, and a slider with no width
    // would give a division by zero, so both return early.
    if ((FPlayer->Stopped() && !FPlayer->Paused()) || FSliderPos->width() <= 0)
        return;
    const int64_t total = FPlayer->DurationMs();
    // x is clamped to the slider's width and scaled to the duration: on a 400-pixel slider, x =
    // 100 of a 120,000 ms job seeks to 30,000 ms; x = -5 seeks to 0.
    const int64_t target = total * std::clamp(sliderX, 0, FSliderPos->width()) / FSliderPos->width();
    FPlayer->Seek(target);
    // Paused or playing, the time shown follows the seek at once.
    ShowTime(target);
}

void TPreviewController::SetVolumeLevel(int level)
{
    // Levels outside 1..5 are clamped, so 0 becomes 1 and 9 becomes 5; the bar and the player then
    // use the clamped level.
    FVolumeLevel = std::clamp(level, 1, 5);
    FVolume->SetLevel(FVolumeLevel);
    // (FVolumeLevel - 1) * 2000 + 2000 equals FVolumeLevel * 2000, the same volume ApplyVolume
    // sets: level 3 gives 6000.
    if (!Muted())
        FPlayer->SetVolume((FVolumeLevel - 1) * 2000 + 2000);
}

void TPreviewController::SetMuted(bool down)
{
    // setChecked emits toggled, so the icon follows; clicked is not emitted, so MuteClicked does
    // not fire again from here.
    FBtnMute->setChecked(down);
    if (down) {
        FPlayer->SetVolume(0);
    } else {
        FPlayer->SetVolume(FVolumeLevel * 2000);
        // Unmuting also redraws the bar at the kept level.
        FVolume->SetLevel(FVolumeLevel);
    }
}

QImage TPreviewController::Snapshot() const
{
    return FPlayer->Snapshot();
}

QString TPreviewController::SaveSnapshot(const QImage& picture, const QString& name)
{
    // A null or zero-width picture, or an empty name, writes nothing and returns empty.
    if (picture.isNull() || picture.width() <= 0 || name.isEmpty())
        return {};
    // Only the suffix decides BMP: "shot.BMP" is saved as a bitmap under that name.
    if (QFileInfo(name).suffix().compare(QStringLiteral("bmp"), Qt::CaseInsensitive) == 0)
        return picture.save(name, "BMP") ? name : QString();
    QString file = name;
    // The check is for ".JPG" anywhere in the upper-cased name: "a.jpg" and "a.JPG" are kept,
    // "a.png" becomes "a.png.jpg" and "a.jpeg" becomes "a.jpeg.jpg".
    if (!file.toUpper().contains(QStringLiteral(".JPG")))
        file += QStringLiteral(".jpg");
    // The picture is converted to RGB32 before saving as JPEG; the name returned is the possibly
    // extended one.
    return picture.convertToFormat(QImage::Format_RGB32).save(file, "JPEG") ? file : QString();
}

void TPreviewController::ApplyControls(const TControlState& s, bool batchRunning)
{
    FBtnPlay->setEnabled(s.PlayEnabled);
    FSliderPos->setEnabled(s.PositionEnabled);
    // Stop runs before the Pause/Play visibility below, so a PauseVisible in the same state
    // overrides the Play button that Stop shows.
    if (s.StopAndClearPreview)
        Stop();
    // Optional fields left empty keep their control as it is.
    if (s.SnapshotEnabled)
        FBtnSnapShot->setEnabled(*s.SnapshotEnabled);
    if (s.PauseVisible) {
        FBtnPause->setVisible(*s.PauseVisible);
        FBtnPlay->setVisible(!*s.PauseVisible);
    }
    if (s.PositionText) {
        FLabelPos->setText(Q(*s.PositionText));
        // A position text in the state also zeroes the slider and clears the panel's frame.
        FSliderPos->setValue(0);
        FPanel->ClearFrame();
    }
    // During a batch the panel's content is left to the batch's own SetContentVisible calls.
    if (!batchRunning)
        FPanel->SetContentVisible(s.PreviewVisible);
}

void TPreviewController::PrepareForJob()
{
    // Ready for a batch job: buttons back to Play, slider zeroed and disabled, player stopped, the
    // panel emptied and hidden.
    ShowPlaying(false);
    FSliderPos->setValue(0);
    FSliderPos->setEnabled(false);
    Stop();
    FPanel->ClearFrame();
    FPanel->SetContentVisible(false);
}

void TPreviewController::ShowBatchPosition(const QString& text, int64_t doneMs, int64_t totalMs)
{
    FLabelPos->setText(text);
    // Same per-mille scaling as ShowTime; a zero total updates only the text.
    if (totalMs > 0)
        FSliderPos->setValue(static_cast<int>(doneMs * FSliderPos->maximum() / totalMs));
}

void TPreviewController::SetContentVisible(bool visible)
{
    FPanel->SetContentVisible(visible);
    if (!visible) {
        FPanel->ClearFrame();
        // Hiding the content also clears the frame and puts the slider at its end, 1000.
        FSliderPos->setValue(FSliderPos->maximum());
    }
}

void TPreviewController::ShowFrame(const QImage& picture, double pixelAspect)
{
    // pixelAspect is handed to the panel together with the picture.
    FPanel->ShowFrame(picture, pixelAspect);
}
