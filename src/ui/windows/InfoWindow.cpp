// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/InfoWindow.h"

#include "jobs/JobRecord.h"
#include "jobs/OutputNaming.h"
#include "texts/TextFormats.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Converts a std::string to QString, reading its bytes as UTF-8.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// One line of a Before/After grid: the caption label's objectName and text, then the objectNames
// of its Before and After value labels.
struct TInfoRow {
    const char* Caption;  // objectName of the caption label
    const char* Text;
    const char* Before;
    const char* After;
};

// Audio block, then video block.
const TInfoRow kAudioRows[] = {
    {"LAEncoder", "Encoder:", "BAEncoder", "AAEncoder"},
    {"LASampleRate", "Sample Rate:", "BASampleRate", "AASampleRate"},
    {"LABitRate", "Bit Rate:", "BABitRate", "AABitRate"},
    {"LAChannels", "Channels:", "BAChannels", "AAChannels"},
    {"LADuration", "Duration:", "BADuration", "AADuration"},
};
// The value-label names must match what WczytajFormInfo builds from a side letter plus a property
// name. For example, 'B' + "VFrameRate" gives "BVFrameRate", so renaming an entry here also means
// changing the string there.
const TInfoRow kVideoRows[] = {
    {"LVEncoder", "Encoder:", "BVEncoder", "AVEncoder"},
    {"LVFrameRate", "Frame Rate (FPS):", "BVFrameRate", "AVFrameRate"},
    {"LVBitRate", "Bit Rate:", "BVBitRate", "AVBitRate"},
    {"LVFrameSize", "Frame Size:", "BVFrameSize", "AVFrameSize"},
    {"LVAspectRatio", "Aspect Ratio:", "BVAspectRatio", "AVAspectRatio"},
    {"LVDuration", "Duration:", "BVDuration", "AVDuration"},
};

}  // namespace

// Every label is made through AddLabel so that Label can find it by objectName. The value labels
// start as "-" and get their texts only from WczytajFormInfo and ShowState.
TFormInfo::TFormInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormInfo"));
    setWindowTitle(QStringLiteral("File Info"));
    auto* top = new QVBoxLayout(this);
    auto* title = AddLabel("LTitle", QStringLiteral("File Info"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    title->setFont(big);
    top->addWidget(title);
    auto* name = AddLabel("LFileName", QString());
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(name);
    auto* state = new QHBoxLayout;
    state->addWidget(AddLabel("LState", QStringLiteral("State:")));
    auto* stateText = AddLabel("LStateText", QString());
    QFont bold = stateText->font();
    bold.setBold(true);
    stateText->setFont(bold);
    state->addWidget(stateText, 1);
    top->addLayout(state);
    auto* reason = AddLabel("LReason", QString());
    reason->setWordWrap(true);
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until ShowState receives a non-empty reason.
    reason->hide();
    top->addWidget(reason);

    // Builds one group box holding a grid. Row 0 has the bold Before and After headers in columns
    // 1 and 2. Each table entry then gets its own row, with the caption in column 0 and its two
    // values beside it. Columns 1 and 2 stretch equally, so both sides get the same width.
    auto block = [&](const char* boxName, const QString& caption, const char* beforeName, const char* afterName,
                     const TInfoRow* rows, size_t count) {
        auto* box = new QGroupBox(caption, this);
        box->setObjectName(QLatin1String(boxName));
        auto* grid = new QGridLayout(box);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(2, 1);
        auto* before = AddLabel(beforeName, QStringLiteral("Before"));
        auto* after = AddLabel(afterName, QStringLiteral("After"));
        QFont bold = before->font();
        bold.setBold(true);
        before->setFont(bold);
        after->setFont(bold);
        grid->addWidget(before, 0, 1);
        grid->addWidget(after, 0, 2);
        for (size_t i = 0; i < count; ++i) {
            // Grid rows are shifted by one because row 0 holds the headers; for example,
            // kAudioRows[2] (Bit Rate) lands on grid row 3.
            int r = static_cast<int>(i) + 1;
            grid->addWidget(AddLabel(rows[i].Caption, QLatin1String(rows[i].Text)), r, 0);
            grid->addWidget(AddLabel(rows[i].Before, QStringLiteral("-")), r, 1);
            grid->addWidget(AddLabel(rows[i].After, QStringLiteral("-")), r, 2);
        }
        return box;
    };
    auto* blocks = new QHBoxLayout;
    blocks->addWidget(
        block("GAudio", QStringLiteral("Audio Settings"), "LABefore", "LAAfter", kAudioRows, std::size(kAudioRows)));
    blocks->addWidget(
        block("GVideo", QStringLiteral("Video Settings"), "LVBefore", "LVAfter", kVideoRows, std::size(kVideoRows)));
    top->addLayout(blocks);

    auto* sizes = new QGridLayout;
    sizes->addWidget(AddLabel("LOriginalSize", QStringLiteral("Original File Size:")), 0, 0);
    sizes->addWidget(AddLabel("LFileSize", QStringLiteral("0.00 MB")), 0, 1);
    sizes->addWidget(AddLabel("LConvertedSize", QStringLiteral("Converted File Size:")), 1, 0);
    sizes->addWidget(AddLabel("LASize", QStringLiteral("-")), 1, 1);
    // The empty third column takes the spare width, which keeps the captions and sizes packed at
    // the left.
    sizes->setColumnStretch(2, 1);
    top->addLayout(sizes);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("BtnClose"));
    // Both buttons close the dialog: OK accepts and Close rejects, so a caller of exec() can tell
    // which one was used. OK is the default button, so Enter triggers it.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(close);
    top->addLayout(buttons);
}

// The dialog is the parent, so it owns the label. Adding the label to a layout later reparents it
// under that layout's widget, but it stays a descendant of the dialog.
QLabel* TFormInfo::AddLabel(const char* name, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    return label;
}

// findChild searches all descendants, so labels that sit inside the group boxes are found as well.
// It returns nullptr when no label has that name.
QLabel* TFormInfo::Label(const char* name) const
{
    return findChild<QLabel*>(QLatin1String(name));
}

// The set helper skips names that have no label instead of failing, so a text meant for a missing
// label is simply dropped.
void TFormInfo::WczytajFormInfo(const TOneFile& job)
{
    auto set = [this](const char* name, const std::string& text) {
        if (QLabel* l = Label(name))
            l->setText(Q(text));
    };
    // Keeps the index inside the source's audio probe array: a negative AudioStream falls back to
    // the first probe, and one past the last slot uses the last probe.
    const int stream = std::clamp(job.AudioStream, 0, kMaxProbeStreams - 1);
    const TFFProbe& ba = job.Source.Audio[static_cast<size_t>(stream)];
    // On the video side, and on the converted side, the first probe is always the one shown.
    const TFFProbe& bv = job.Source.Video[0];
    const TFFProbe& aa = job.Converted.Audio[0];
    const TFFProbe& av = job.Converted.Video[0];
    // The letter picks the column: 'B' is the source, 'A' is the converted file. "B" + "AEncoder"
    // gives "BAEncoder", the Before name in kAudioRows.
    for (auto [probe, prefix] : {std::pair{&ba, 'B'}, std::pair{&aa, 'A'}}) {
        std::string p(1, prefix);
        set((p + "AEncoder").c_str(), probe->CodecName);
        set((p + "ASampleRate").c_str(), probe->SampleRateText);
        set((p + "ABitRate").c_str(), probe->BitRateText);
        set((p + "AChannels").c_str(), probe->ChannelsText);
        set((p + "ADuration").c_str(), probe->DurationText);
    }
    // Same pattern for video, but these probe fields are separate from the audio ones.
    for (auto [probe, prefix] : {std::pair{&bv, 'B'}, std::pair{&av, 'A'}}) {
        std::string p(1, prefix);
        set((p + "VEncoder").c_str(), probe->VideoEncoder);
        set((p + "VFrameRate").c_str(), probe->FrameRateText);
        set((p + "VBitRate").c_str(), probe->VideoBitRateText);
        set((p + "VFrameSize").c_str(), probe->FrameSizeText);
        set((p + "VAspectRatio").c_str(), probe->AspectText);
        set((p + "VDuration").c_str(), probe->VideoDurationText);
    }
    // A DVD job has no file size, and its name is shown as the device text followed by the job's
    // name in brackets, for example "DVD Device (x)".
    if (job.IsDVD) {
        set("LFileSize", "DVD");
        set("LFileName", DvdDevice + " (" + job.FileName + ")");
    } else {
        set("LFileSize", SizeText(job.FileSize));
        set("LFileName", FileNameOnly(job.FileName));
    }
    // Nothing converted yet: no size to show.
    set("LASize", job.Converted.FileSize > 0 ? SizeText(job.Converted.FileSize) : "-");
}

// Calls Label without a null check, so it relies on the constructor having created LStateText and
// LReason.
void TFormInfo::ShowState(const QString& state, const QString& why)
{
    Label("LStateText")->setText(state);
    QLabel* reason = Label("LReason");
    reason->setText(why);
    reason->setVisible(!why.isEmpty());
}
