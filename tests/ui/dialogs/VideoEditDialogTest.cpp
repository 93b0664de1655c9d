// SPDX-License-Identifier: GPL-3.0-or-later
// The video edit window: crop handles dragged, trim times set from the preview and typed, pictures
// stepped, rotation and output settings chosen, saved and converted.
#include "ui/dialogs/VideoEditDialog.h"

#include "ui/widgets/CropView.h"
#include "ui/widgets/SeekBar.h"

#include "DialogTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include "preview/playback/qt/VideoWidget.h"

namespace {

class VideoEdit : public DialogJobs {
protected:
    void AddClip(const char* name, double seconds, int width = 320, int height = 240)
    {
        testsupport::ClipShape shape;
        shape.seconds = seconds;
        shape.width = width;
        shape.height = height;
        shape.codecArgs = {"-c:v", "mpeg4", "-g", "5", "-c:a", "aac"};
        Add(Clip(name, shape));
    }
    // Loads the only job of the list and shows the window.
    void Open()
    {
        ASSERT_TRUE(dialog.Load(list, 0));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    // Drags a crop handle by dx, dy pixels in steps, with the left button held.
    void Drag(TCropView::TSide side, int dx, int dy)
    {
        QWidget* handle = dialog.Preview->Handle(side);
        QPoint at = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        const QPoint start = handle->mapToGlobal(at);
        const int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            // The handle moves under the pointer: positions are given relative to where it is now.
            const QPoint global = start + QPoint(dx * i / steps, dy * i / steps);
            QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(handle, &move);
            at = handle->mapFromGlobal(global);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
    }
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // A click at a fraction of a seek bar's width.
    void ClickAt(TSeekBar* bar, double fraction)
    {
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(int(bar->width() * fraction), bar->height() / 2));
    }

    TFrmVideoEdit dialog{settings};
    QString lastError;
};

TEST_F(VideoEdit, CropHandlesTrimAndFrameSteps)
{
    AddClip("clip.mp4", 4);
    Open();
    // 320 x 240 fitted into the 480 x 270 box: 360 x 270, 1.125 preview pixels per source pixel.
    ASSERT_EQ(dialog.Preview->PreviewRect().size(), QSize(360, 270));
    const int left0 = dialog.Preview->HandlePos(TCropView::sLeft);
    Drag(TCropView::sLeft, 36, 0);
    EXPECT_EQ(dialog.CCropLeft->value(), 32);  // trunc((36 + 1) x 320 / 360)
    EXPECT_EQ(dialog.Preview->HandlePos(TCropView::sLeft), left0 + 36);
    const int bottom0 = dialog.Preview->HandlePos(TCropView::sBottom);
    Drag(TCropView::sBottom, 0, -27);
    EXPECT_EQ(dialog.CCropBottom->value(), 22);  // trunc((27 - 2) x 240 / 270)
    // The handle then goes where 22 source pixels put it: trunc(22 x 270 / 240) = 24 preview pixels.
    EXPECT_EQ(dialog.Preview->HandlePos(TCropView::sBottom), bottom0 - 24);
    // The paused preview shows the first picture.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Player->Video()->CurrentImage().isNull(); }, 20000));
    SaveShot(&dialog, "video-edit");

    // Trim: the start from the preview position, the end typed.
    Click(dialog.BtnTrim);
    ASSERT_TRUE(dialog.TrimBar->isVisible());
    EXPECT_FALSE(dialog.SliderPos->isVisible());
    EXPECT_FALSE(dialog.Preview->Handle(TCropView::sLeft)->isVisible());
    // Seeking lands on the key picture at or before the time (one every 5 pictures here).
    ClickAt(dialog.TrimBar, 0.25);
    EXPECT_EQ(dialog.LTime->text(), "00:00:01.01/00:00:04.01");
    // Next and previous go to the neighbouring key pictures.
    Click(dialog.BtnNextFrame);
    EXPECT_EQ(dialog.LTime->text().left(11), "00:00:01.06");
    Click(dialog.BtnPrevFrame);
    EXPECT_EQ(dialog.LTime->text().left(11), "00:00:01.01");
    // Single steps: one picture each.
    for (int i = 0; i < 3; ++i) {
        const QString before = dialog.LTime->text();
        Click(dialog.BtnPlay2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.LTime->text() != before; }, 20000)) << i;
    }
    EXPECT_EQ(dialog.LTime->text().left(11), "00:00:01.04");
    Click(dialog.BtnTrimCopyStart);
    EXPECT_EQ(dialog.TimeStartEdit->text(), "00:00:01.04");
    EXPECT_EQ(dialog.TrimStart, 1120);
    Click(dialog.CTrim);
    Type(dialog.TimeEndEdit, "00:00:03.04");
    EXPECT_EQ(dialog.TrimStop, 3120);
    EXPECT_EQ(dialog.LNewDuration->text(), "00:00:02.01");
    SaveShot(&dialog, "video-edit-trim");
    Click(dialog.BtnOK);
    ASSERT_FALSE(dialog.isVisible());

    RunBatch();
    const std::string out = list.GetOneFile(0).Opcje.OutputFile;
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=width", "v:0"), "288");
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=height", "v:0"), "218");
    EXPECT_NEAR(testsupport::CountFrames(out), 50, 1);  // two seconds, within one picture
}

TEST_F(VideoEdit, TheWindowKeepsItsSizeOnEveryTab)
{
    AddClip("tabs.mp4", 1.0);
    Open();
    QApplication::processEvents();
    const QSize before = dialog.size();
    for (QPushButton* tab : {dialog.BtnWatermark, dialog.BtnTrim, dialog.BtnCrop, dialog.BtnWatermark}) {
        QTest::mouseClick(tab, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(dialog.size(), before) << tab->objectName().toStdString();
    }
    EXPECT_LE(dialog.minimumSizeHint().width(), 1000);
    EXPECT_LE(dialog.minimumSizeHint().height(), 560);
}

TEST_F(VideoEdit, CropRulesAndRefusedDrags)
{
    AddClip("wide.mp4", 1, 640, 360);
    Open();
    dialog.CCropRight->setFocus();
    dialog.CCropRight->selectAll();
    QTest::keyClicks(dialog.CCropRight, "10");
    dialog.CCropLeft->setFocus();
    dialog.CCropLeft->selectAll();
    QTest::keyClicks(dialog.CCropLeft, "700");
    EXPECT_EQ(dialog.CCropLeft->value(), 610);  // 640 - (10 + 20)
    const int right = dialog.Preview->HandlePos(TCropView::sRight);
    EXPECT_EQ(dialog.Preview->HandlePos(TCropView::sLeft), dialog.Preview->PreviewRect().left() + 610 * 480 / 640);
    // Closer than 4 pixels to the left handle: refused.
    Drag(TCropView::sRight, -(right - dialog.Preview->HandlePos(TCropView::sLeft) - 3), 0);
    EXPECT_EQ(dialog.Preview->HandlePos(TCropView::sRight), right);
    EXPECT_EQ(dialog.CCropRight->value(), 10);
    // Out of the picture: refused.
    const int top = dialog.Preview->HandlePos(TCropView::sTop);
    Drag(TCropView::sTop, 0, -8);
    EXPECT_EQ(dialog.Preview->HandlePos(TCropView::sTop), top);
    EXPECT_EQ(dialog.CCropTop->value(), 0);
}

TEST_F(VideoEdit, RotationFlipsAndOutputSettings)
{
    // A square picture, red on the left half and blue on the right.
    const std::string source = dir.file("halves.mkv");
    ASSERT_TRUE(
        testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=160x160:rate=25:duration=1", "-vf",
                             "drawbox=x=80:y=0:w=80:h=160:color=blue:t=fill", "-c:v", "mpeg4", "-q:v", "2", source}));
    Add(source);
    Open();
    dialog.dialRotate->setFocus();
    QTest::keyClick(dialog.dialRotate, Qt::Key_PageUp);
    EXPECT_EQ(dialog.dialRotate->value(), 90);
    EXPECT_TRUE(dialog.LRotate->isVisible());
    EXPECT_EQ(dialog.LRotate->text(), "(90)");
    ChooseByKeys(dialog.CVideoPreset, "AVI");
    ChooseByKeys(dialog.CVideoEncoder, "MPEG4");
    ChooseByKeys(dialog.CFPS, "30");
    dialog.CFrameSize->setFocus();
    dialog.CFrameSize->lineEdit()->selectAll();
    QTest::keyClicks(dialog.CFrameSize, "320x320");
    // A bit rate that is no number is refused and nothing is saved.
    dialog.ShowError = [this](const QString& text) { lastError = text; };
    dialog.CVideoBitRate->setFocus();
    dialog.CVideoBitRate->lineEdit()->selectAll();
    QTest::keyClicks(dialog.CVideoBitRate, "12x");
    Click(dialog.BtnOK);
    EXPECT_EQ(lastError, "\"12x\" is not a valid bit rate");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(list.GetOneFile(0).VideoEdit.Rotation, 0);
    dialog.CVideoBitRate->lineEdit()->selectAll();
    QTest::keyClicks(dialog.CVideoBitRate, "2000");
    Click(dialog.BtnOK);
    ASSERT_FALSE(dialog.isVisible());
    EXPECT_EQ(list.GetOneFile(0).VideoEdit.Rotation, 90);

    RunBatch();
    const std::string out = list.GetOneFile(0).Opcje.OutputFile;
    EXPECT_EQ(testsupport::ProbeEntry(out, "format=format_name"), "avi");
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "v:0"), "mpeg4");
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=width", "v:0"), "320");
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=r_frame_rate", "v:0"), "30/1");
    // Turned a quarter clockwise: the blue half is now at the bottom.
    testsupport::RgbFrame f = testsupport::ReadFrame(out, 0.5);
    ASSERT_FALSE(f.rgb.empty());
    EXPECT_GT(f.Mean(60, 20, 200, 100, 0), 180);  // top: red
    EXPECT_LT(f.Mean(60, 20, 200, 100, 2), 80);
    EXPECT_GT(f.Mean(60, 200, 200, 100, 2), 180);  // bottom: blue
    EXPECT_LT(f.Mean(60, 200, 200, 100, 0), 80);
}

// Constant quality beside the bit rate: offered only for encoders with a quality scale, it takes the bit
// rate's place (the estimate then says the picture decides the size) and is what the job converts with.
TEST_F(VideoEdit, ConstantQualityTakesTheBitRatesPlace)
{
    AddClip("clip.mp4", 2);  // "Matroska Video": H.264
    Open();
    EXPECT_TRUE(dialog.CConstantQuality->isEnabled());
    EXPECT_FALSE(dialog.CConstantQuality->isChecked());
    EXPECT_FALSE(dialog.SQuality->isEnabled());
    ChooseByKeys(dialog.CVideoBitRate, "2000");
    EXPECT_TRUE(dialog.LEstimate->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.LEstimateByPicture->isVisibleTo(&dialog));
    const QString atBitRate = dialog.LEstimate->text();
    ChooseByKeys(dialog.CVideoBitRate, "4000");
    EXPECT_NE(dialog.LEstimate->text(), atBitRate);  // the estimate follows the bit rate

    ChooseByKeys(dialog.CVideoEncoder, "MPEG4");
    EXPECT_FALSE(dialog.CConstantQuality->isEnabled());
    ChooseByKeys(dialog.CVideoEncoder, "H264");
    Click(dialog.CConstantQuality);
    EXPECT_TRUE(dialog.SQuality->isEnabled());
    EXPECT_FALSE(dialog.CVideoBitRate->isEnabled());
    EXPECT_EQ(dialog.SQuality->minimum(), 0);
    EXPECT_EQ(dialog.SQuality->maximum(), 51);
    EXPECT_FALSE(dialog.LEstimate->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.LEstimateByPicture->isVisibleTo(&dialog));
    dialog.SQuality->setFocus();
    dialog.SQuality->setValue(30);
    EXPECT_EQ(dialog.LQualityValue->text(), "30");
    Click(dialog.BtnOK);
    ASSERT_FALSE(dialog.isVisible());
    EXPECT_EQ(ConstantQuality(list.GetOneFile(0).Opcje.Profile->Options), 30);

    RunBatch();
    EXPECT_EQ(testsupport::ProbeEntry(list.GetOneFile(0).Opcje.OutputFile, "stream=codec_name", "v:0"), "h264");
    // Opened again, the window shows the choice as saved.
    Open();
    EXPECT_TRUE(dialog.CConstantQuality->isChecked());
    EXPECT_EQ(dialog.SQuality->value(), 30);
}

TEST_F(VideoEdit, WatermarkIsAProgramSetting)
{
    AddClip("clip.mp4", 1);
    Open();
    Click(dialog.BtnWatermark);
    EXPECT_TRUE(dialog.PanelWaterMark->isVisible());
    EXPECT_FALSE(dialog.CWaterMark->isChecked());  // the fixture switched it off
    Click(dialog.CWaterMark);
    dialog.EWaterMark->selectAll();
    QTest::keyClicks(dialog.EWaterMark, "My Films");
    EXPECT_TRUE(settings.WatermarkOn);
    EXPECT_EQ(settings.WatermarkText, "My Films");
    Click(dialog.BtnCancel);
    EXPECT_TRUE(settings.WatermarkOn);
}

TEST_F(VideoEdit, SourcesWithoutPictureAreNotOpened)
{
    testsupport::ClipShape sound;
    sound.video = false;
    sound.seconds = 1;
    Add(Clip("sound.wav", sound));
    EXPECT_FALSE(dialog.Load(list, 0));
}

}  // namespace
