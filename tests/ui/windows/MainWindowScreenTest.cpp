// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on small screens: it fits 1024 x 600 with every control whole, the list and the
// preview share the width, and its place, size and volume come back after a restart.
#include "WindowTestSupport.h"

#include "jobs/JobList.h"
#include "ui/windows/PreviewPanel.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

const char* const kControls[] = {
    "BtnAddFile", "BtnAddFolder", "BtnAddDVD", "BtnAddCD", "ListView",     "CSelectALL",   "BtnSelectALL",
    "BtnRemove",  "BtnRemoveAll", "LJoin",     "CJoin",    "BtnEditVideo", "BtnEditAudio", "BtnStartConvert",
    "BtnPlay",    "SliderPos",    "LabelPos",  "BtnMute",  "ImgVolume",    "BtnSnapShot",  "BtnHelp"};

// Every control shown, inside the window and at least as large as it asks to be; "" when so, else what
// is wrong.
QString Cramped(TFMain& w)
{
    QStringList wrong;
    const QRect inside = w.rect();
    for (const char* name : kControls) {
        auto* c = w.findChild<QWidget*>(QLatin1String(name));
        if (!c || !c->isVisible()) {
            wrong << QStringLiteral("%1 not shown").arg(name);
            continue;
        }
        const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
        if (!inside.contains(r))
            wrong << QStringLiteral("%1 at %2,%3 %4x%5 is cut off")
                         .arg(name)
                         .arg(r.x())
                         .arg(r.y())
                         .arg(r.width())
                         .arg(r.height());
        const QSize least = c->minimumSizeHint();
        if (c->width() < least.width() || c->height() < least.height())
            wrong << QStringLiteral("%1 squeezed to %2x%3").arg(name).arg(c->width()).arg(c->height());
    }
    return wrong.join(QStringLiteral("; "));
}

}  // namespace

TEST(MainWindowScreen, FitsA1024x600ScreenInEveryLanguage)
{
    TempDir dir;
    std::string clip = MakeTestClip(dir.file("clip.mp4"), 1.0);
    for (const char* language : {"english", "polish", "portuguese"}) {
        SCOPED_TRACE(language);
        TTestWindow w(dir);
        w->Start({Q(clip)});
        w->OpenLang(QLatin1String(language));
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_LE(least.width(), 1000);
        EXPECT_LE(least.height(), 560);
        // 1024 x 600 less a panel of the desktop and the window's frame.
        w->resize(1024, 560);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Window.get()));
        QApplication::processEvents();
        EXPECT_EQ(Cramped(*w), "");
        TPreviewPanel* panel = w->Preview().Panel();
        const int listNarrow = w->ListPanel().width(), previewNarrow = panel->width();

        // On a wider window both grow.
        w->resize(1400, 800);
        QApplication::processEvents();
        EXPECT_EQ(Cramped(*w), "");
        EXPECT_GT(w->ListPanel().width(), listNarrow);
        EXPECT_GT(panel->width(), previewNarrow);
        EXPECT_NEAR(panel->height(), panel->width() * 9 / 16, 2);
    }
}

TEST(MainWindowScreen, PlaceSizeAndVolumeComeBackAfterARestart)
{
    TempDir dir;
    {
        TTestWindow w(dir);
        w->Start();
        // A first start fits the screen.
        const QSize screen = w->screen()->availableGeometry().size();
        EXPECT_LE(w->width(), screen.width());
        EXPECT_LE(w->height(), screen.height());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Window.get()));
        // (Within the test screen: a restored place is fitted into the screen.)
        w->resize(760, 540);
        w->move(37, 21);
        w->Preview().SetVolumeLevel(2);
        QApplication::processEvents();
        w->close();
    }
    TTestWindow w(dir);
    w->Start();
    EXPECT_EQ(w->size(), QSize(760, 540));
    EXPECT_EQ(w->pos(), QPoint(37, 21));
    EXPECT_EQ(w->Preview().VolumeLevel(), 2);
    // The player starts at that volume.
    w->AddFiles({Q(MakeTestClip(dir.file("clip.mp4"), 1.0))});
    w->BtnPlayClick();
    EXPECT_EQ(w.Player->Volume(), 2 * 2000);
}
