// SPDX-License-Identifier: GPL-3.0-or-later
// The subtitle settings window ("Subtitles Settings"): the style of burnt-in subtitles. Its controls
// write straight into the renderer's settings, so a change shows on the next frame drawn; the settings
// store keeps them between runs (the main window reads and writes them).
#pragma once

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QColor;
class QDoubleSpinBox;
class QFont;
class QFontComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class TSubtitleRenderer;

class TFrmSubEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSubEdit(TSubtitleRenderer& renderer, QWidget* parent = nullptr);

    // Shows the renderer's current settings (after they were read from the store).
    void LoadFromSettings();

    // The font and colour dialogs; tests replace them. Return false when the user cancelled.
    std::function<bool(QFont& font)> AskFont;
    std::function<bool(QColor& color)> AskColor;

    void BSubFontChangeClick();
    void BSubFontColorChangeClick();

    QFontComboBox* EFontName;
    QSpinBox *EFontSize, *EObwodka, *FontVol, *NapisyCzas, *FWidth;
    QDoubleSpinBox* NapisBottom;
    QCheckBox *CSubFontAutoHeight, *CIQText, *CIQDziel, *CIQZmniejsz;
    QGroupBox *GSubFontType, *GIQTime;
    QRadioButton* FontTypes[4];
    QSlider* IQTime;
    QFrame* WzorKolor;
    QLabel* PanelWzor;
    QPushButton *BSubFontChange, *BSubFontColorChange, *BtnClose;

private:
    QFont SubtitleFont() const;
    void ShowSample();
    void GSubFontTypeClick(int id);

    TSubtitleRenderer& FRenderer;
    QButtonGroup* FTypeGroup;
    bool FLoading = false;
};
