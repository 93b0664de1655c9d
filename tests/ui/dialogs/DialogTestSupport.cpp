// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogTestSupport.h"

#include "batch/QtMainThread.h"
#include "profiles/ProfileCatalogue.h"

#include <QComboBox>
#include <QPixmap>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

// It never asks the user and always reports acceptance. The suggestion is put under saveFolder
// when that is set: folder "/tmp/x" with "a.mkv" gives "/tmp/x/a.mkv". An empty folder leaves the
// suggestion as it is.
bool QuietFrontEnd::SaveDialog(const std::string& suggestion, const std::string&, const std::string&,
                               std::string& chosen)
{
    chosen = saveFolder.empty() ? suggestion : saveFolder + "/" + suggestion;
    return true;
}

// The catalogue is loaded before any job is added. Outputs go to the temporary folder, and the
// batch-end callback sets ended and quits the loop that RunBatch waits in.
DialogJobs::DialogJobs() : driver(list, engine, front, settings, renderer, QtMainThreadInvoker())
{
    LoadProfileCatalogue(catalogue);
    settings.WatermarkOn = false;
    front.saveFolder = dir.path().string();
    driver.OnBatchEnded = [this] {
        ended = true;
        loop.quit();
    };
}

// Waits for the converter before the fixture's members are destroyed.
DialogJobs::~DialogJobs()
{
    engine.WaitFor();
}

std::string DialogJobs::Clip(const std::string& name, const testsupport::ClipShape& shape)
{
    std::string path = dir.file(name);
    // EXPECT rather than ASSERT, since gtest's ASSERT needs a void function. On failure the path
    // is still returned.
    EXPECT_TRUE(testsupport::MakeClip(path, shape));
    return path;
}

void DialogJobs::RunBatch()
{
    // ended is reset first because the batch may end inside StartConversion. The loop is then
    // never entered, as its quit has already been called.
    ended = false;
    driver.StartConversion();
    if (!ended) {
        // The two-minute timer is the fallback exit. ended stays false and the assertion below
        // fails.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    engine.WaitFor();
    ASSERT_TRUE(ended) << "the batch did not end";
    // An empty outcome list fails too, so a batch that converted nothing does not pass.
    ASSERT_FALSE(driver.Outcomes().empty());
    for (const auto& outcome : driver.Outcomes())
        ASSERT_TRUE(outcome.Completed) << outcome.Error;
}

void ChooseByKeys(QComboBox* box, const QString& text)
{
    box->setFocus();
    // Home goes to the first entry, then at most count Down presses until the text matches. For
    // "eng", "pol" and target "pol", one Down is enough. When the text is absent, the assertion
    // names the box.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentText() != text; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), text) << box->objectName().toStdString();
}

void Click(QWidget* widget)
{
    // Near the left edge: a check box reacts only on its box and caption, whatever its width.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(std::min(10, widget->width() / 2), widget->height() / 2));
}

std::vector<int16_t> DecodeSound(const std::string& path, int rate, const std::string& stream)
{
    testsupport::RunResult r =
        testsupport::Run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", path, "-map", "0:" + stream,
                          "-ac", "1", "-ar", std::to_string(rate), "-f", "s16le", "-"});
    // s16le gives two bytes a sample. An odd trailing byte is dropped by the integer division.
    std::vector<int16_t> samples(r.out.size() / 2);
    std::memcpy(samples.data(), r.out.data(), samples.size() * 2);
    return samples;
}

double ToneFrequency(const std::vector<int16_t>& samples, int rate)
{
    // Leave out the encoder's start and end.
    size_t from = samples.size() / 10, to = samples.size() - samples.size() / 10;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    double seconds = double(to - from) / rate;
    // Empty input gives from = to = 0, so seconds is 0 and the result is 0, not a division by
    // zero.
    return seconds > 0 ? crossings / 2.0 / seconds : 0;
}

double Rms(const std::vector<int16_t>& samples)
{
    size_t from = samples.size() / 10, to = samples.size() - samples.size() / 10;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    // The same trimmed window as ToneFrequency; no samples gives 0.
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

bool MakeTwoToneClip(const std::string& path, double seconds)
{
    std::string t = std::to_string(seconds);
    // The order of the -map options fixes the stream indices: a:0 is the first sine and a:1 the
    // second, which the tests' stream numbers rely on. "-ac 2" makes each stream stereo.
    return testsupport::Ffmpeg({"-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=160x120:rate=25:duration=" + t,
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=frequency=440:sample_rate=44100:duration=" + t,
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=frequency=1000:sample_rate=44100:duration=" + t,
                                "-map",
                                "0:v",
                                "-map",
                                "1:a",
                                "-map",
                                "2:a",
                                "-c:v",
                                "mpeg4",
                                "-c:a",
                                "aac",
                                "-ac",
                                "2",
                                "-metadata:s:a:0",
                                "language=eng",
                                "-metadata:s:a:1",
                                "language=pol",
                                path});
}

void SaveShot(QWidget* window, const char* name)
{
    // Nothing is written when the variable is unset or empty.
    QString folder = qEnvironmentVariable("MOVELTA_DIALOG_SHOTS");
    if (!folder.isEmpty())
        window->grab().save(folder + "/" + name + ".png");
}
