// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/VideoEditDialog.h"

#include "settings/AppSettings.h"
#include "jobs/JobList.h"
#include "profiles/ExtraTargets.h"
#include "texts/TextFormats.h"
#include "ui/widgets/CropView.h"
#include "preview/playback/qt/VideoWidget.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/widgets/SeekBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A named combo box, editable on request, sized for at least 12 characters so long entries do not
// widen the output form.
QComboBox* Combo(const char* name, bool editable = false)
{
    auto* box = Named(new QComboBox, name);
    box->setEditable(editable);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    return box;
}

QLineEdit* TimeEdit(const char* name)
{
    auto* edit = Named(new QLineEdit, name);
    // The mask limits input to hh:mm:ss.cc digits. TimeEditChange still validates the value
    // against the duration.
    edit->setInputMask(QStringLiteral("99:99:99.99"));
    edit->setText(QStringLiteral("00:00:00.01"));
    // The width comes from a sample with three fraction digits plus 16 pixels, leaving room for
    // the frame and cursor.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 16);
    return edit;
}

}  // namespace

// The preview and tabs sit on the left, the output group stretches on the right, and the button
// row is at the bottom. A 250 ms timer refreshes the time label and both bars, and the crop tab is
// shown first.
TFrmVideoEdit::TFrmVideoEdit(TAppSettings& settings, QWidget* parent)
    : TJobEditDialog("FrmVideoEdit", tr("Video Edit"), parent), FSettings(settings)
{
    auto* left = new QVBoxLayout;
    left->addWidget(BuildPreview());
    left->addWidget(BuildTabs());
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(BuildOutput(), 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(ButtonRow({BtnSaveTarget, BtnOK, BtnCancel}));

    TimerPosition.setInterval(250);
    connect(&TimerPosition, &QTimer::timeout, this, &TFrmVideoEdit::TimerPositionTimer);
    // Player is created in BuildPreview, which runs above, so Player.get() is valid for this
    // connection.
    connect(Player.get(), &TPreviewPlayer::PlaybackFinished, this, [this] { BtnPlay->setChecked(false); });
    ShowTab(0);
}

QWidget* TFrmVideoEdit::BuildPreview()
{
    auto* box = new QWidget;
    LFileName = Named(new QLabel, "LFileName");
    Preview = Named(new TCropView, "Preview");
    Player = std::make_unique<TPreviewPlayer>(Preview);
    // The crop handles stand for source pixels: the picture fills the preview rectangle pixel for pixel.
    Player->Video()->SetShowPictureShape(false);
    Preview->SetVideo(Player->Video());
    SliderPos = Named(new TSeekBar, "SliderPos");
    TrimBar = Named(new TSeekBar, "TrimBar");
    BtnPlay = NamedIconButton("BtnPlay", QString(), "media-playback-start", QStyle::SP_MediaPlay, tr("Play"));
    // The checkable Play button shows whether playback runs. Pause, single frame, playback end and
    // StopPreview uncheck it.
    BtnPlay->setCheckable(true);
    BtnPause = NamedIconButton("BtnPause", QString(), "media-playback-pause", QStyle::SP_MediaPause, tr("Pause"));
    BtnPlay2 =
        NamedIconButton("BtnPlay2", QString(), "media-skip-forward", QStyle::SP_MediaSkipForward, tr("Single frame"));
    BtnPrevFrame =
        NamedIconButton("BtnPrevFrame", QString(), "go-previous", QStyle::SP_MediaSeekBackward, tr("Previous frame"));
    BtnNextFrame = NamedIconButton("BtnNextFrame", QString(), "go-next", QStyle::SP_MediaSeekForward, tr("Next frame"));
    LTime = Named(new QLabel(QStringLiteral("00:00:00.00/00:00:00.00")), "LTime");

    auto* controls = new QHBoxLayout;
    for (QPushButton* b : {BtnPlay, BtnPause, BtnPlay2, BtnPrevFrame, BtnNextFrame})
        controls->addWidget(b);
    controls->addStretch(1);
    controls->addWidget(LTime);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LFileName);
    layout->addWidget(Preview);
    // The two bars take turns at one place, so the window keeps its size when the tabs change.
    auto* bars = new QGridLayout;
    bars->setContentsMargins(0, 0, 0, 0);
    bars->addWidget(SliderPos, 0, 0);
    // Both bars share one grid cell; ShowTab makes exactly one of them visible.
    bars->addWidget(TrimBar, 0, 0);
    for (QWidget* bar : {static_cast<QWidget*>(SliderPos), static_cast<QWidget*>(TrimBar)}) {
        QSizePolicy policy = bar->sizePolicy();
        // Without this, the hidden bar's cell could collapse and the layout would jump when
        // switching tabs.
        policy.setRetainSizeWhenHidden(true);
        bar->setSizePolicy(policy);
    }
    layout->addLayout(bars);
    layout->addLayout(controls);

    connect(BtnPlay, &QPushButton::clicked, this, [this] {
        // The button is forced back on, because a click on an already checked button would
        // otherwise uncheck it while playback continues.
        BtnPlay->setChecked(true);
        Player->Play();
    });
    connect(BtnPause, &QPushButton::clicked, this, [this] {
        Player->Pause();
        BtnPlay->setChecked(false);
    });
    connect(BtnPlay2, &QPushButton::clicked, this, [this] {
        BtnPlay->setChecked(false);
        Player->Step();
    });
    // Back 10 ms (20 while playing) to the key picture before; on 10 ms to the next picture.
    connect(BtnPrevFrame, &QPushButton::clicked, this, [this] {
        Player->Seek(Player->PositionMs() - (Player->Playing() ? 20 : 10), true);
        // The label and bars are refreshed at once instead of on the next 250 ms tick.
        TimerPositionTimer();
    });
    connect(BtnNextFrame, &QPushButton::clicked, this, [this] {
        Player->Seek(Player->PositionMs() + 10, false);
        TimerPositionTimer();
    });
    connect(SliderPos, &TSeekBar::SeekRequested, this, &TFrmVideoEdit::SeekTo);
    connect(TrimBar, &TSeekBar::SeekRequested, this, &TFrmVideoEdit::SeekTo);
    // The view reports sides in the order left, right, top, bottom. Setting the box runs
    // CropChange, which clamps the value and places the handles again.
    connect(Preview, &TCropView::HandleMoved, this, [this](int side, int value) {
        QSpinBox* boxes[4] = {CCropLeft, CCropRight, CCropTop, CCropBottom};
        boxes[side]->setValue(value);
    });
    return box;
}

QWidget* TFrmVideoEdit::BuildTabs()
{
    auto* box = new QWidget;
    BtnCrop = NamedButton("BtnCrop", tr("Crop"));
    BtnTrim = NamedButton("BtnTrim", tr("Trim"));
    BtnWatermark = NamedButton("BtnWatermark", tr("Watermark"));
    BtnCrop->setIcon(QIcon::fromTheme(QStringLiteral("transform-crop")));
    BtnTrim->setIcon(QIcon::fromTheme(QStringLiteral("edit-cut")));
    BtnWatermark->setIcon(QIcon::fromTheme(QStringLiteral("insert-text")));
    auto* tabs = new QHBoxLayout;
    int tab = 0;
    for (QPushButton* b : {BtnCrop, BtnTrim, BtnWatermark}) {
        b->setCheckable(true);
        tabs->addWidget(b);
        // The captured index (0 crop, 1 trim, 2 watermark) matches the page order of the stacked
        // widget and the arrays in ShowTab.
        connect(b, &QPushButton::clicked, this, [this, tab] { ShowTab(tab); });
        ++tab;
    }
    tabs->addStretch(1);

    // Crop.
    PanelCrop = Named(new QWidget, "PanelCrop");
    QSpinBox** crops[4] = {&CCropLeft, &CCropRight, &CCropTop, &CCropBottom};
    const char* cropNames[4] = {"CCropLeft", "CCropRight", "CCropTop", "CCropBottom"};
    const char* labelNames[4] = {"LCropLeft", "LCropRight", "LCropTop", "LCropBottom"};
    const QString labels[4] = {tr("Left:"), tr("Right:"), tr("Top:"), tr("Bottom:")};
    auto* crop = new QGridLayout(PanelCrop);
    // Two per row: row i / 2, label in column (i % 2) * 2 and box next to it. For example, i = 3
    // (bottom) puts its label in row 1, column 2 and its box in column 3.
    for (int i = 0; i < 4; ++i) {
        *crops[i] = Named(new QSpinBox, cropNames[i]);
        (*crops[i])->setRange(0, 99999);
        crop->addWidget(NamedLabel(labelNames[i], labels[i]), i / 2, (i % 2) * 2);
        crop->addWidget(*crops[i], i / 2, (i % 2) * 2 + 1);
        connect(*crops[i], &QSpinBox::valueChanged, this, [this, i] { CropChange(i); });
    }
    crop->setColumnStretch(1, 1);
    crop->setColumnStretch(3, 1);

    // Trim.
    PanelTrim = Named(new QWidget, "PanelTrim");
    CTrim = Named(new QCheckBox(tr("Trim")), "CTrim");
    TimeStartEdit = TimeEdit("TimeStartEdit");
    TimeEndEdit = TimeEdit("TimeEndEdit");
    BtnTrimCopyStart = NamedButton("BtnTrimCopyStart", QStringLiteral("<"));
    BtnTrimCopyEnd = NamedButton("BtnTrimCopyEnd", QStringLiteral("<"));
    for (QPushButton* copy : {BtnTrimCopyStart, BtnTrimCopyEnd}) {
        copy->setToolTip(tr("The position shown"));
        copy->setFixedWidth(copy->fontMetrics().horizontalAdvance(QStringLiteral("<")) + 24);
    }
    LNewDuration = Named(new QLabel, "LNewDuration");
    auto* trim = new QGridLayout(PanelTrim);
    trim->addWidget(CTrim, 0, 0, 1, 3);
    trim->addWidget(NamedLabel("LTimeStart", tr("Start Time:")), 1, 0);
    trim->addWidget(TimeStartEdit, 1, 1);
    trim->addWidget(BtnTrimCopyStart, 1, 2);
    trim->addWidget(NamedLabel("LTimeEnd", tr("End Time:")), 2, 0);
    trim->addWidget(TimeEndEdit, 2, 1);
    trim->addWidget(BtnTrimCopyEnd, 2, 2);
    trim->addWidget(NamedLabel("LNewDurationCaption", tr("New duration:")), 1, 4);
    trim->addWidget(LNewDuration, 2, 4);
    trim->setColumnStretch(3, 1);
    connect(TimeStartEdit, &QLineEdit::editingFinished, this, [this] { TimeEditChange(true); });
    connect(TimeEndEdit, &QLineEdit::editingFinished, this, [this] { TimeEditChange(false); });
    // Checking or unchecking Trim re-reads the end time, which also refreshes the new duration and
    // the size estimate.
    connect(CTrim, &QCheckBox::clicked, this, [this] { TimeEditChange(false); });
    connect(BtnTrimCopyStart, &QPushButton::clicked, this, [this] { CopyPosition(true); });
    connect(BtnTrimCopyEnd, &QPushButton::clicked, this, [this] { CopyPosition(false); });

    // Watermark: a setting of the program, not of the job.
    PanelWaterMark = Named(new QWidget, "PanelWaterMark");
    CWaterMark = Named(new QCheckBox(tr("Watermark")), "CWaterMark");
    EWaterMark = Named(new QLineEdit, "EWaterMark");
    WaterMarkTransparent = Named(new QSpinBox, "WaterMarkTransparent");
    WaterMarkTransparent->setRange(1, 100);
    WaterMarkTransparent->setSuffix(QStringLiteral(" %"));
    auto* mark = new QFormLayout(PanelWaterMark);
    mark->addRow(CWaterMark, EWaterMark);
    mark->addRow(NamedLabel("LWaterMarkTransparent", tr("Opacity:")), WaterMarkTransparent);
    // These three controls change FSettings on every edit, so Cancel does not undo them.
    CWaterMark->setChecked(FSettings.WatermarkOn);
    EWaterMark->setText(QString::fromStdString(FSettings.WatermarkText));
    WaterMarkTransparent->setValue(FSettings.WatermarkOpacity);
    connect(CWaterMark, &QCheckBox::toggled, this, [this](bool on) { FSettings.WatermarkOn = on; });
    connect(EWaterMark, &QLineEdit::textChanged, this,
            [this](const QString& text) { FSettings.WatermarkText = text.toStdString(); });
    connect(WaterMarkTransparent, &QSpinBox::valueChanged, this, [this](int v) { FSettings.WatermarkOpacity = v; });

    auto* pages = Named(new QStackedWidget, "Pages");
    pages->addWidget(PanelCrop);
    pages->addWidget(PanelTrim);
    pages->addWidget(PanelWaterMark);
    pages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tabs);
    layout->addWidget(pages);
    return box;
}

QWidget* TFrmVideoEdit::BuildOutput()
{
    auto* group = Named(new QGroupBox(tr(" Output ")), "GOutput");
    CNorm = Combo("CNorm");
    CNorm->addItems({QStringLiteral("Auto"), QStringLiteral("PAL"), QStringLiteral("NTSC")});
    CFrameSize = Combo("CFrameSize", true);
    CFPS = Combo("CFPS");
    CAspectRatio = Combo("CAspectRatio");
    CVideoEncoder = Combo("CVideoEncoder");
    CVideoBitRate = Combo("CVideoBitRate", true);
    CVideoBitRateTollerance = Combo("CVideoBitRateTollerance", true);
    CVideoPreset = Combo("CVideoPreset");
    dialRotate = Named(new QDial, "dialRotate");
    dialRotate->setRange(0, 360);
    // The dial wraps at 0..360. The label is hidden whenever degrees % 360 is 0, so 360 counts as
    // no rotation.
    dialRotate->setWrapping(true);
    dialRotate->setNotchesVisible(true);
    dialRotate->setNotchTarget(15);
    dialRotate->setSingleStep(1);
    dialRotate->setPageStep(90);
    dialRotate->setFixedSize(64, 64);
    LRotate = Named(new QLabel, "LRotate");
    CHFlip = Named(new QCheckBox(tr("Horizontal Flip")), "CHFlip");
    CVFlip = Named(new QCheckBox(tr("Vertical Flip")), "CVFlip");
    CDisableVideo = Named(new QCheckBox(tr("Disable Video")), "CDisableVideo");
    CConstantQuality = Named(new QCheckBox(tr("Constant quality")), "CConstantQuality");
    SQuality = Named(new QSlider(Qt::Horizontal), "SQuality");
    SQuality->setInvertedAppearance(true);  // a smaller number is a better picture, shown on the right
    LQualityValue = Named(new QLabel, "LQualityValue");
    LQualitySmaller = NamedLabel("LQualitySmaller", tr("smaller file"));
    LQualityBetter = NamedLabel("LQualityBetter", tr("better picture"));
    LEstimate = Named(new QLabel, "LEstimate");
    LEstimateByPicture = NamedLabel("LEstimateByPicture", tr("decided by the picture"));

    auto* form = new QFormLayout(group);
    form->addRow(NamedLabel("LNorm", tr("Norm/System:")), CNorm);
    form->addRow(NamedLabel("LFrameSize", tr("Frame Size:")), CFrameSize);
    form->addRow(NamedLabel("LFPS", tr("Frame Rate (FPS):")), CFPS);
    form->addRow(NamedLabel("LAspectRatio", tr("Aspect Ratio:")), CAspectRatio);
    form->addRow(NamedLabel("LVideoEncoder", tr("Video Encoder:")), CVideoEncoder);
    form->addRow(NamedLabel("LVideoBitRate", tr("Bit Rate (Kbps):")), CVideoBitRate);
    form->addRow(NamedLabel("LVideoBitRateTollerance", tr("Bit Rate Tollerance")), CVideoBitRateTollerance);
    form->addRow(CConstantQuality);
    auto* quality = new QHBoxLayout;
    quality->addWidget(LQualitySmaller);
    quality->addWidget(SQuality, 1);
    quality->addWidget(LQualityBetter);
    quality->addWidget(LQualityValue);
    form->addRow(quality);
    auto* estimate = new QHBoxLayout;
    estimate->addWidget(LEstimate);
    estimate->addWidget(LEstimateByPicture);
    estimate->addStretch(1);
    form->addRow(NamedLabel("LEstimateCaption", tr("Estimated size:")), estimate);
    form->addRow(NamedLabel("LVideoPreset", tr("Video Preset:")), CVideoPreset);
    auto* rotate = new QHBoxLayout;
    rotate->addWidget(dialRotate);
    rotate->addWidget(LRotate);
    rotate->addStretch(1);
    form->addRow(NamedLabel("LdialRotate", tr("Rotate:")), rotate);
    form->addRow(CHFlip);
    form->addRow(CVFlip);
    form->addRow(CDisableVideo);
    connect(dialRotate, &QDial::valueChanged, this, [this](int degrees) {
        LRotate->setText(QStringLiteral("(%1)").arg(degrees));
        LRotate->setVisible(degrees % 360 != 0);
    });
    LRotate->setVisible(false);
    connect(CConstantQuality, &QCheckBox::toggled, this, [this] { ShowQualityChoice(); });
    // A different encoder can change whether constant quality exists and the slider's range; a
    // different bit rate only changes the estimate.
    connect(CVideoEncoder, &QComboBox::currentTextChanged, this, [this] { ShowQualityChoice(); });
    connect(CVideoBitRate, &QComboBox::currentTextChanged, this, [this] { ShowEstimate(); });
    connect(SQuality, &QSlider::valueChanged, this,
            [this](int value) { LQualityValue->setText(QString::number(value)); });
    return group;
}

void TFrmVideoEdit::ShowTab(int tab)
{
    QPushButton* buttons[3] = {BtnCrop, BtnTrim, BtnWatermark};
    QWidget* panels[3] = {PanelCrop, PanelTrim, PanelWaterMark};
    for (int i = 0; i < 3; ++i)
        buttons[i]->setChecked(i == tab);
    // addWidget on the QStackedWidget made it the panels' parent, so PanelCrop's parent is the
    // page stack.
    static_cast<QStackedWidget*>(PanelCrop->parentWidget())->setCurrentWidget(panels[tab]);
    // The crop handles show only on the crop tab.
    Preview->SetHandlesVisible(tab == 0);
    // On the trim tab the trim bar stands in for the position slider.
    SliderPos->setVisible(tab != 1);
    TrimBar->setVisible(tab == 1);
}

bool TFrmVideoEdit::Load(TJobList& list, int row)
{
    // The previous preview is closed first. Load fails when the job cannot be read into the forms,
    // when the preview cannot open, or when the source has no video stream.
    StopPreview();
    FList = &list;
    FRow = row;
    const TOneFile& job = list.GetOneFile(row);
    TEditForms forms = WczytajDoFormy(job);
    if (!forms.Loaded)
        return false;
    FDuration = forms.TotalMs;
    FRate = forms.SourceFrameRate;
    FWidth = forms.SourceWidth;
    FHeight = forms.SourceHeight;

    bool opened = false;
    // An audio stream of 0 or less is passed as -1.
    const int audio = job.AudioStream > 0 ? job.AudioStream : -1;
    try {
        opened = job.IsDVD ? Player->OpenDvd(job.Source.DVDPath, job.Source.DVDTitle, job.Source.DVDFromChapter,
                                             job.Source.DVDToChapter, audio)
                           : Player->OpenFile(job.FileName, audio);
    } catch (const std::exception& e) {
        // An exception from opening is logged and treated like a failed open.
        qWarning("movelta: the preview cannot open %s: %s", job.FileName.c_str(), e.what());
        opened = false;
    }
    if (!opened || Player->VideoStreamCount() == 0) {
        StopPreview();
        return false;
    }
    // The source size comes from the job's forms unless it is unknown there; then it is taken from
    // the opened player.
    if (FWidth <= 0 || FHeight <= 0) {
        FWidth = Player->VideoWidth();
        FHeight = Player->VideoHeight();
    }
    Preview->SetSourceSize(FWidth, FHeight);

    const TVideoForm& v = forms.Video;
    CVFlip->setChecked(v.VFlip);
    CHFlip->setChecked(v.HFlip);
    // Signals are blocked while each box is set, so CropChange does not clamp against the old
    // values of the other boxes. All four sides are then checked in turn below.
    for (auto [box, value] : {std::pair{CCropLeft, v.CropLeft}, std::pair{CCropRight, v.CropRight},
                              std::pair{CCropTop, v.CropTop}, std::pair{CCropBottom, v.CropBottom}}) {
        QSignalBlocker block(box);
        box->setValue(value);
    }
    for (int side = 0; side < 4; ++side)
        CropChange(side);
    CTrim->setChecked(v.Trim);
    TimeStartEdit->setText(QString::fromStdString(FrameTimeText(PickerFrameTime(v.TimeStartEdit))));
    TimeEndEdit->setText(QString::fromStdString(FrameTimeText(PickerFrameTime(v.TimeEndEdit))));
    // FStartText and FEndText keep the last accepted time texts. Values() reads these rather than
    // the edits.
    FStartText = TimeStartEdit->text();
    FEndText = TimeEndEdit->text();
    LTime->setText(QString::fromStdString(v.LTime));
    LNewDuration->setText(QString::fromStdString(v.LNewDuration));
    SliderPos->SetPosition(0);
    TrimBar->SetPosition(0);
    // The selection starts over the whole bar; the two TimeEditChange calls then move its ends to
    // the job's times.
    TrimBar->SetSelection(0, TSeekBar::Maximum);
    TimeEditChange(true);
    TimeEditChange(false);
    SliderPos->setEnabled(v.PositionEnabled);
    TrimBar->setEnabled(v.PositionEnabled);
    CDisableVideo->setChecked(v.DisableVideo);
    LFileName->setText(QString::fromStdString(v.LFileName));
    CNorm->setCurrentIndex(std::clamp(v.Norm, 0, 2));
    dialRotate->setValue(v.Rotate);
    FillCombos(Combos(), v);
    // The profile's audio rate is used only for the size estimate; 128 kbps is assumed when it is
    // not set.
    FAudioKbps = job.Opcje.Profile->AudioBitrate > 0 ? int(job.Opcje.Profile->AudioBitrate) : 128;
    FFitBytes = FitSizeBytes(job.Opcje.Profile->Options);
    {
        // The blocker stops toggled from running ShowQualityChoice with the combos only half
        // filled. It is called explicitly next.
        const QSignalBlocker blocker(CConstantQuality);
        CConstantQuality->setChecked(v.ConstantQuality);
    }
    ShowQualityChoice();
    // The quality is set only after ShowQualityChoice has set the slider's range for this encoder;
    // otherwise the old range would clamp it.
    SQuality->setValue(v.Quality);
    LQualityValue->setText(QString::number(SQuality->value()));
    BtnPlay->setChecked(false);
    ShowTab(0);
    TimerPosition.start();
    return true;
}

TComboFields<TVideoForm> TFrmVideoEdit::Combos() const
{
    return {{CFrameSize, &TVideoForm::FrameSize},       {CFPS, &TVideoForm::FPS},
            {CAspectRatio, &TVideoForm::AspectRatio},   {CVideoEncoder, &TVideoForm::VideoEncoder},
            {CVideoBitRate, &TVideoForm::VideoBitRate}, {CVideoBitRateTollerance, &TVideoForm::BitRateTolerance},
            {CVideoPreset, &TVideoForm::VideoPreset}};
}

TVideoForm TFrmVideoEdit::Values() const
{
    TVideoForm v;
    v.VFlip = CVFlip->isChecked();
    v.HFlip = CHFlip->isChecked();
    v.CropLeft = CCropLeft->value();
    v.CropRight = CCropRight->value();
    v.CropTop = CCropTop->value();
    v.CropBottom = CCropBottom->value();
    v.Trim = CTrim->isChecked();
    TFrameTime start, end;
    ParseFrameTime(FStartText.toStdString(), start);
    ParseFrameTime(FEndText.toStdString(), end);
    // Seconds become ms; the frame part is kept and the text field stays empty.
    v.TimeStartEdit = {start.Seconds * 1000, "", start.Frame};
    v.TimeEndEdit = {end.Seconds * 1000, "", end.Frame};
    v.DisableVideo = CDisableVideo->isChecked();
    v.Norm = CNorm->currentIndex();
    v.Rotate = dialRotate->value();
    ReadCombos(Combos(), v);
    // Constant quality counts only when the chosen encoder offers it, that is, when the box is
    // enabled.
    v.ConstantQuality = CConstantQuality->isEnabled() && CConstantQuality->isChecked();
    v.Quality = SQuality->value();
    return v;
}

bool TFrmVideoEdit::BtnOKClick()
{
    if (!HasJob())
        return false;
    // A time typed but not yet confirmed counts too.
    TimeEditChange(true);
    TimeEditChange(false);
    // The edits are read through Values(), and FRate converts their frame parts to times.
    return FinishSave(SaveVideoEdit(FList->GetOneFile(FRow), Values(), FRate));
}

void TFrmVideoEdit::done(int result)
{
    // Every way of closing (Save, Cancel, Esc) stops the timer and closes the player.
    StopPreview();
    QDialog::done(result);
}

int TFrmVideoEdit::CropValue(int side) const
{
    const QSpinBox* boxes[4] = {CCropLeft, CCropRight, CCropTop, CCropBottom};
    return boxes[side]->value();
}

void TFrmVideoEdit::CropChange(int side)
{
    QSpinBox* boxes[4] = {CCropLeft, CCropRight, CCropTop, CCropBottom};
    // side ^ 1 pairs 0 with 1 and 2 with 3, so left is checked against right and top against
    // bottom. Sides 0 and 1 are measured against the width.
    const int opposite = side ^ 1;
    const int size = side < 2 ? FWidth : FHeight;
    const int value = ClampCrop(boxes[side]->value(), boxes[opposite]->value(), size);
    if (value != boxes[side]->value()) {
        boxes[side]->setValue(value);  // runs this again with the allowed value
        return;
    }
    // The handles move only once all values are allowed.
    Preview->PlaceHandles(CropValue(0), CropValue(1), CropValue(2), CropValue(3));
}

void TFrmVideoEdit::TimeEditChange(bool start)
{
    QLineEdit* edit = start ? TimeStartEdit : TimeEndEdit;
    QString& accepted = start ? FStartText : FEndText;
    TFrameTime t;
    // Text that does not parse falls back to the last accepted time. The time is then clamped to
    // the duration and rate and written back in normal form.
    if (!ParseFrameTime(edit->text().toStdString(), t))
        ParseFrameTime(accepted.toStdString(), t);  // an incomplete time: the last accepted one stays
    t = ClampFrameTime(t, FDuration, FRate);
    accepted = QString::fromStdString(FrameTimeText(t));
    if (edit->text() != accepted)
        edit->setText(accepted);
    const int64_t ms = FrameTimeMs(t, FRate);
    (start ? TrimStart : TrimStop) = ms;
    // The mark is the time's share of the bar. For example, 30 s of a 120 s source sets it at a
    // quarter of TSeekBar::Maximum. With an unknown duration it is 0.
    const int mark = FDuration > 0 ? int(TSeekBar::Maximum * ms / FDuration) : 0;
    if (start)
        TrimBar->SetSelection(mark, TrimBar->SelEnd());
    else
        TrimBar->SetSelection(TrimBar->SelStart(), mark);
    ShowNewDuration();
}

void TFrmVideoEdit::ShowNewDuration()
{
    // Without trim the length is the whole source. With an end before the start it is 0.
    const int64_t length = CTrim->isChecked() ? std::max<int64_t>(TrimStop - TrimStart, 0) : FDuration;
    LNewDuration->setText(QString::fromStdString(FrameFormat(length, FRate)));
    ShowEstimate();
}

void TFrmVideoEdit::ShowQualityChoice()
{
    TQualityScale scale;
    // The encoder is found by comparing names with every encoder up to kLastVideoEncoder. With no
    // match, the default TQualityScale stays, and its Exists() decides the rest.
    for (int i = 0; i <= static_cast<int>(kLastVideoEncoder); ++i)
        if (VideoEncoderNameOf(static_cast<TCustomVideoEncoder>(i)) == CVideoEncoder->currentText().toStdString())
            scale = QualityScaleOf(static_cast<TCustomVideoEncoder>(i));
    CConstantQuality->setEnabled(scale.Exists());
    const bool on = scale.Exists() && CConstantQuality->isChecked();
    if (scale.Exists()) {
        const int keep = SQuality->value();
        SQuality->setRange(scale.Best, scale.Smallest);
        // The slider runs from Best to Smallest. The old value is kept when it lies in that range
        // and is not 0; otherwise the encoder's Usual value is used.
        SQuality->setValue(keep >= scale.Best && keep <= scale.Smallest && keep != 0 ? keep : scale.Usual);
    }
    for (QWidget* w : {static_cast<QWidget*>(SQuality), static_cast<QWidget*>(LQualityValue),
                       static_cast<QWidget*>(LQualitySmaller), static_cast<QWidget*>(LQualityBetter)})
        w->setEnabled(on);
    // With constant quality on, the bit rate fields do not apply and are disabled.
    CVideoBitRate->setEnabled(!on);
    CVideoBitRateTollerance->setEnabled(!on);
    ShowEstimate();
}

void TFrmVideoEdit::ShowEstimate()
{
    const int64_t length = CTrim->isChecked() ? std::max<int64_t>(TrimStop - TrimStart, 0) : FDuration;
    const QString rate = CVideoBitRate->currentText();
    // "Auto" converts at the batch's rate for the picture's width.
    const int videoKbps = rate == QStringLiteral("Auto") ? FWidth * 2 : rate.toInt();
    const bool constantQuality = CConstantQuality->isEnabled() && CConstantQuality->isChecked();
    const int64_t bytes = EstimatedOutputBytes(length, videoKbps, FAudioKbps, constantQuality, FFitBytes);
    // A negative estimate means the size depends on the picture; then the "decided by the picture"
    // label shows instead of a number.
    LEstimate->setText(bytes >= 0 ? QString::fromStdString(SizeText(bytes)) : QString());
    LEstimate->setVisible(bytes >= 0);
    LEstimateByPicture->setVisible(bytes < 0);
}

void TFrmVideoEdit::CopyPosition(bool start)
{
    (start ? TimeStartEdit : TimeEndEdit)->setText(LTime->text().left(11));
    TimeEditChange(start);
}

void TFrmVideoEdit::StopPreview()
{
    TimerPosition.stop();
    BtnPlay->setChecked(false);
    Player->Close();
}

void TFrmVideoEdit::SeekTo(double fraction)
{
    // The bar's fraction (0..1) becomes ms of the source.
    Player->Seek(std::llround(fraction * double(FDuration)));
    TimerPositionTimer();
}

void TFrmVideoEdit::TimerPositionTimer()
{
    if (!Player->Opened())
        return;
    // The graph's clock runs a little off the pictures' times: shown is the time of the nearest picture.
    const double picture = 1000.0 / FRate;
    // Rounds to the nearest picture and takes that picture's start, rounded up to whole ms. At 25
    // fps, 1013 ms becomes picture 25, which is 1000 ms. At 29.97 fps, 100 ms becomes picture 3,
    // which is 100.1 and then 101 ms. The -1e-6 keeps float error from rounding an exact value up
    // a whole ms.
    const int64_t position = int64_t(std::ceil(std::llround(Player->PositionMs() / picture) * picture - 1e-6));
    LTime->setText(QString::fromStdString(FrameFormat(position, FRate) + "/" + FrameFormat(FDuration, FRate)));
    // The same share of TSeekBar::Maximum drives both bars, so switching tabs shows the same
    // position.
    const int value = FDuration > 0 ? int(position * TSeekBar::Maximum / FDuration) : 0;
    SliderPos->SetPosition(value);
    TrimBar->SetPosition(value);
}
