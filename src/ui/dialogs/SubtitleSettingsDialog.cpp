// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/SubtitleSettingsDialog.h"

#include "subtitles/SubtitleRenderer.h"
#include "ui/dialogs/DialogParts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Makes a named spin box whose bounds and step come from one of the settings' ranges, converted to
// int.
QSpinBox* Spin(const char* name, const TSubtitleRange& range)
{
    auto* spin = Named(new QSpinBox, name);
    spin->setRange(int(range.Min), int(range.Max));
    spin->setSingleStep(int(range.Step));
    return spin;
}

}  // namespace

// Builds and lays out the controls, then wires each one to write straight into FRenderer.Settings.
// LoadFromSettings at the end fills the controls from the settings with the writers held off.
TFrmSubEdit::TFrmSubEdit(TSubtitleRenderer& renderer, QWidget* parent) : QDialog(parent), FRenderer(renderer)
{
    SetEditWindow(this, "FrmSubEdit", tr("Subtitles Settings"));
    EFontName = Named(new QFontComboBox, "EFontName");
    EFontSize = Spin("EFontSize", TSubtitleSettings::FontSizeRange);
    BSubFontChange = NamedButton("BSubFontChange", tr("Change"));
    BSubFontColorChange = NamedButton("BSubFontColorChange", tr("Change Color"));
    WzorKolor = Named(new QFrame, "WzorKolor");
    WzorKolor->setFixedSize(40, 22);
    EObwodka = Spin("EObwodka", TSubtitleSettings::ObwodkaRange);
    CSubFontAutoHeight = Named(new QCheckBox(tr("Automatic font size")), "CSubFontAutoHeight");
    FontVol = Spin("FontVol", TSubtitleSettings::FontVolRange);
    NapisyCzas = Spin("NapisyCzas", TSubtitleSettings::NapisyCzasRange);
    NapisBottom = Named(new QDoubleSpinBox, "NapisBottom");
    // The distance from the bottom is the only field shown with a fraction: one decimal.
    NapisBottom->setRange(TSubtitleSettings::NapisBottomRange.Min, TSubtitleSettings::NapisBottomRange.Max);
    NapisBottom->setSingleStep(TSubtitleSettings::NapisBottomRange.Step);
    NapisBottom->setDecimals(1);
    FWidth = Spin("FWidth", TSubtitleSettings::FWidthRange);
    CIQText = Named(new QCheckBox(tr("Intelligent subtitles (I want to read them all)")), "CIQText");
    IQTime = Named(new QSlider(Qt::Horizontal), "IQTime");
    IQTime->setRange(int(TSubtitleSettings::IQTimeRange.Min), int(TSubtitleSettings::IQTimeRange.Max));
    IQTime->setSingleStep(int(TSubtitleSettings::IQTimeRange.Step));
    // The page step equals the single step, so page keys and clicks on the groove also move one
    // step. The ticks mark each step.
    IQTime->setPageStep(int(TSubtitleSettings::IQTimeRange.Step));
    IQTime->setTickInterval(int(TSubtitleSettings::IQTimeRange.Step));
    IQTime->setTickPosition(QSlider::TicksBelow);
    CIQDziel = Named(new QCheckBox(tr("Divide subtitles to additional lines when they are too long")), "CIQDziel");
    CIQZmniejsz = Named(new QCheckBox(tr("Decrease font size in case subtitles exceed the screen")), "CIQZmniejsz");
    PanelWzor = Named(new QLabel(QStringLiteral("AaBbYyZz 123")), "PanelWzor");
    PanelWzor->setAlignment(Qt::AlignCenter);
    PanelWzor->setMinimumHeight(90);
    PanelWzor->setAutoFillBackground(true);
    BtnClose = NamedButton("BtnClose", tr("Close"));

    // Font.
    auto* font = new QGridLayout;
    font->addWidget(NamedLabel("LFontName", tr("Font name:")), 0, 0);
    font->addWidget(EFontName, 0, 1, 1, 2);
    font->addWidget(BSubFontChange, 0, 3);
    font->addWidget(NamedLabel("LFontSize", tr("Font size:")), 1, 0);
    font->addWidget(EFontSize, 1, 1);
    font->addWidget(WzorKolor, 1, 2, Qt::AlignRight);
    font->addWidget(BSubFontColorChange, 1, 3);
    font->addWidget(NamedLabel("LObwodka", tr("Width of the frame around the text:")), 2, 0, 1, 2);
    font->addWidget(EObwodka, 2, 2);
    auto* autoHeight = new QHBoxLayout;
    autoHeight->addWidget(CSubFontAutoHeight);
    autoHeight->addStretch(1);
    autoHeight->addWidget(FontVol);
    autoHeight->addWidget(NamedLabel("LFontVol", tr("% of window height")));
    font->addLayout(autoHeight, 3, 0, 1, 4);
    font->setColumnStretch(1, 1);

    // Placement and time.
    auto* place = new QFormLayout;
    place->addRow(NamedLabel("LNapisyCzas", tr("Subtitles display time (in sec.): ")), NapisyCzas);
    place->addRow(NamedLabel("LNapisBottom", tr("Subtitles distance from the bottom edge (in %):")), NapisBottom);
    place->addRow(NamedLabel("LFWidth", tr("Maximum subtitles width (% of screen width) :")), FWidth);

    // Type.
    GSubFontType = Named(new QGroupBox(tr(" Subtitles type ")), "GSubFontType");
    GSubFontType->setProperty("radioGroup", true);  // the language files name its items M1 to M4
    FTypeGroup = new QButtonGroup(this);
    auto* types = new QVBoxLayout(GSubFontType);
    const QString typeNames[4] = {tr("Transparent"), tr("Translucent"), tr("Opaque"), tr("translucent XP")};
    for (int i = 0; i < 4; ++i) {
        FontTypes[i] = new QRadioButton(typeNames[i]);
        // The button ids 0..3 in the group are the font type values. LoadFromSettings and
        // GSubFontTypeClick index FontTypes with FontType(), so that value must stay within 0..3.
        FontTypes[i]->setObjectName(QStringLiteral("GSubFontTypeM%1").arg(i + 1));
        FTypeGroup->addButton(FontTypes[i], i);
        types->addWidget(FontTypes[i]);
    }

    // Intelligent subtitles.
    GIQTime = Named(new QGroupBox(tr(" How fast do you read? ")), "GIQTime");
    auto* speed = new QGridLayout(GIQTime);
    speed->addWidget(IQTime, 0, 0, 1, 2);
    speed->addWidget(NamedLabel("LFast", tr("Fast")), 1, 0, Qt::AlignLeft);
    speed->addWidget(NamedLabel("LSlow", tr("Slowly")), 1, 1, Qt::AlignRight);

    auto* left = new QVBoxLayout;
    left->addLayout(font);
    left->addLayout(place);
    auto* right = new QVBoxLayout;
    right->addWidget(GSubFontType);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(CIQText);
    layout->addWidget(GIQTime);
    layout->addWidget(CIQDziel);
    layout->addWidget(CIQZmniejsz);
    layout->addWidget(PanelWzor);
    layout->addLayout(ButtonRow({BtnClose}));

    // The font dialog starts from f and changes it only when the user accepts; the result says
    // whether they did.
    AskFont = [this](QFont& f) {
        bool ok = false;
        QFont chosen = QFontDialog::getFont(&ok, f, this);
        if (ok)
            f = chosen;
        return ok;
    };
    // A cancelled colour dialog returns an invalid colour, which leaves c unchanged and returns
    // false.
    AskColor = [this](QColor& c) {
        QColor chosen = QColorDialog::getColor(c, this);
        if (chosen.isValid())
            c = chosen;
        return chosen.isValid();
    };

    // changed(apply) makes a slot for any signal argument. The slot does nothing while FLoading is
    // set; otherwise it passes the value to apply with the renderer's settings and redraws the
    // sample.
    auto changed = [this](auto apply) {
        return [this, apply](auto value) {
            if (FLoading)
                return;
            apply(FRenderer.Settings, value);
            ShowSample();
        };
    };
    connect(EFontName, &QFontComboBox::currentFontChanged, this,
            changed([](TSubtitleSettings& s, const QFont& f) { s.SetFontName(f.family()); }));
    connect(EFontSize, &QSpinBox::valueChanged, this, changed([](TSubtitleSettings& s, int v) { s.SetEFontSize(v); }));
    connect(EObwodka, &QSpinBox::valueChanged, this, changed([](TSubtitleSettings& s, int v) { s.SetEObwodka(v); }));
    connect(CSubFontAutoHeight, &QCheckBox::toggled, this,
            changed([](TSubtitleSettings& s, bool on) { s.SetFontAutoHeight(on); }));
    connect(FontVol, &QSpinBox::valueChanged, this, changed([](TSubtitleSettings& s, int v) { s.SetFontVol(v); }));
    // The display time skips changed(). It must also tell the renderer through NapisyCzasChange,
    // and the sample does not show it, so nothing is redrawn.
    connect(NapisyCzas, &QSpinBox::valueChanged, this, [this](int v) {
        if (FLoading)
            return;
        FRenderer.Settings.SetNapisyCzas(v);
        FRenderer.NapisyCzasChange();
    });
    connect(NapisBottom, &QDoubleSpinBox::valueChanged, this,
            changed([](TSubtitleSettings& s, double v) { s.SetNapisBottom(v); }));
    connect(FWidth, &QSpinBox::valueChanged, this, changed([](TSubtitleSettings& s, int v) { s.SetFWidth(v); }));
    connect(CIQText, &QCheckBox::toggled, this, changed([](TSubtitleSettings& s, bool on) { s.SetIQNapisow(on); }));
    connect(IQTime, &QSlider::valueChanged, this, [this](int v) {
        // The slider stops on whole steps only.
        int step = int(TSubtitleSettings::IQTimeRange.Step);
        // Rounds to the nearest multiple of the step. For example, with a step of 5, 7 gives (7 +
        // 2) / 5 * 5 = 5 and 8 gives 10. setValue calls this handler again with the snapped value,
        // which is then stored.
        int snapped = (v + step / 2) / step * step;
        if (snapped != v) {
            IQTime->setValue(snapped);
            return;
        }
        // The reading speed is not shown in the sample, so it is stored without a redraw.
        if (!FLoading)
            FRenderer.Settings.SetIQTime(v);
    });
    connect(CIQDziel, &QCheckBox::toggled, this, changed([](TSubtitleSettings& s, bool on) { s.SetIQDziel(on); }));
    connect(CIQZmniejsz, &QCheckBox::toggled, this,
            changed([](TSubtitleSettings& s, bool on) { s.SetIQZmniejsz(on); }));
    // idClicked passes the clicked button's id, 0..3.
    connect(FTypeGroup, &QButtonGroup::idClicked, this, &TFrmSubEdit::GSubFontTypeClick);
    connect(BSubFontChange, &QPushButton::clicked, this, &TFrmSubEdit::BSubFontChangeClick);
    connect(BSubFontColorChange, &QPushButton::clicked, this, &TFrmSubEdit::BSubFontColorChangeClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    LoadFromSettings();
}

void TFrmSubEdit::LoadFromSettings()
{
    // While FLoading is set, the value signals fired by the setters below are ignored. The
    // settings are therefore not written back with values the widgets may have clamped, and the
    // sample is drawn once at the end.
    FLoading = true;
    const TSubtitleSettings& s = FRenderer.Settings;
    EFontName->setCurrentFont(QFont(s.FontName()));
    // setCurrentFont may choose a similar installed font; the edit text then shows the stored name
    // as it is.
    EFontName->setEditText(s.FontName());
    EFontSize->setValue(s.FontSize());
    EObwodka->setValue(int(s.EObwodka()));
    CSubFontAutoHeight->setChecked(s.FontAutoHeight());
    FontVol->setValue(int(s.FontVol()));
    NapisyCzas->setValue(int(s.NapisyCzas()));
    NapisBottom->setValue(s.NapisBottom());
    FWidth->setValue(int(s.FWidth()));
    // FontType() indexes the array directly, so it must be 0..3.
    FontTypes[s.FontType()]->setChecked(true);
    CIQText->setChecked(s.IQNapisow());
    IQTime->setValue(s.IQTime());
    CIQDziel->setChecked(s.IQDziel());
    CIQZmniejsz->setChecked(s.IQZmniejsz());
    FLoading = false;
    ShowSample();
}

QFont TFrmSubEdit::SubtitleFont() const
{
    const TSubtitleSettings& s = FRenderer.Settings;
    QFont f(s.FontName(), s.FontSize());
    // FontStyle is a bit set; each fs flag turns on one font attribute.
    f.setBold(s.FontStyle() & fsBold);
    f.setItalic(s.FontStyle() & fsItalic);
    f.setUnderline(s.FontStyle() & fsUnderline);
    f.setStrikeOut(s.FontStyle() & fsStrikeOut);
    return f;
}

void TFrmSubEdit::ShowSample()
{
    const TSubtitleSettings& s = FRenderer.Settings;
    PanelWzor->setFont(SubtitleFont());
    QPalette p = PanelWzor->palette();
    // A fixed dark grey background, with the text drawn in the subtitle colour.
    p.setColor(QPalette::Window, QColor(64, 64, 64));
    p.setColor(QPalette::WindowText, s.FontColor());
    PanelWzor->setPalette(p);
    // The colour sample's frame is as wide as the outline.
    WzorKolor->setStyleSheet(QStringLiteral("QFrame#WzorKolor { background: %1; border: %2px solid black; }")
                                 .arg(s.FontColor().name())
                                 .arg(int(s.EObwodka())));
}

void TFrmSubEdit::BSubFontChangeClick()
{
    QFont f = SubtitleFont();
    if (!AskFont(f))
        return;
    TSubtitleSettings& s = FRenderer.Settings;
    s.SetFontName(f.family());
    // pointSize() is -1 for a font sized in pixels; then the stored size stays.
    if (f.pointSize() > 0)
        s.SetEFontSize(f.pointSize());
    // All four style bits are rebuilt from the dialog's font, so attributes turned off there are
    // cleared.
    s.SetFontStyle((f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0) |
                   (f.strikeOut() ? fsStrikeOut : 0));
    // Refreshes every control from the settings with FLoading set, so the font box's change signal
    // does not write the name a second time, and then redraws the sample.
    LoadFromSettings();
}

void TFrmSubEdit::BSubFontColorChangeClick()
{
    QColor c = FRenderer.Settings.FontColor();
    if (!AskColor(c))
        return;
    FRenderer.Settings.SetFontColor(c);
    ShowSample();
}

void TFrmSubEdit::GSubFontTypeClick(int id)
{
    // The button is checked again from the value the settings kept, which can differ from the id
    // clicked. The blocker keeps the group's signals quiet while the check moves.
    FRenderer.Settings.SetFontType(id);
    // "translucent XP" is offered but draws as "Opaque".
    QSignalBlocker block(FTypeGroup);
    FontTypes[FRenderer.Settings.FontType()]->setChecked(true);
}
