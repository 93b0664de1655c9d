// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/EditWindows.h"

#include "jobs/JobList.h"
#include "ui/dialogs/AudioEditDialog.h"
#include "ui/dialogs/DvdSelectDialog.h"
#include "ui/dialogs/SubtitleSettingsDialog.h"
#include "ui/dialogs/VideoEditDialog.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/MainWindow.h"

namespace {

void ShowInFront(QDialog* dialog)
{
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace

TEditWindows AttachEditWindows(TFMain& main)
{
    TEditWindows w;
    w.Audio = new TFrmAudioEdit(&main);
    w.Video = new TFrmVideoEdit(main.Settings(), &main);
    w.Subtitles = new TFrmSubEdit(main.Renderer(), &main);
    w.Dvd = new TfrmDVDSelect(&main);
    w.Dvd->Messages = &main.List().Messages;
    main.RegisterWindow(QStringLiteral("Video"), w.Video);
    main.RegisterWindow(QStringLiteral("Audio"), w.Audio);
    main.RegisterWindow(QStringLiteral("DVD"), w.Dvd, [d = w.Dvd] { d->Retranslate(); });
    main.RegisterWindow(QStringLiteral("Subtitle"), w.Subtitles);

    TFMain* m = &main;
    auto saved = [m](int) { m->RepaintList(); };
    w.Audio->OnSaved = saved;
    w.Video->OnSaved = saved;
    w.Audio->OnSaveAsTarget = [m](int row) { m->SaveAsOwnTarget(row); };
    w.Video->OnSaveAsTarget = [m](int row) { m->SaveAsOwnTarget(row); };
    // The chosen sound stream shows in the information window at once.
    w.Audio->OnStreamChanged = [m](int row) { m->InfoWindow()->WczytajFormInfo(m->List().GetOneFile(row)); };

    main.OnEditAudio = [m, a = w.Audio](int row) {
        a->Load(m->List(), row);
        ShowInFront(a);
    };
    main.OnEditVideo = [m, v = w.Video](int row) {
        // A source the preview cannot open, or one without a picture: the window is not shown.
        if (v->Load(m->List(), row))
            ShowInFront(v);
    };
    // A newly selected job goes into the audio window when it is open.
    main.OnLoadIntoDialogs = [m, a = w.Audio](int row) {
        if (a->isVisible())
            a->Load(m->List(), row);
    };
    main.OnSubtitleSettings = [s = w.Subtitles] {
        s->LoadFromSettings();
        ShowInFront(s);
    };
    main.OnSelectDvdTitle = [d = w.Dvd](const QString& source, TProbeInfo& title) {
        if (!d->ShowDVDInfo(source.toStdString()))
            return false;
        return d->exec() == QDialog::Accepted && d->CheckedTitle(title);
    };
    return w;
}
