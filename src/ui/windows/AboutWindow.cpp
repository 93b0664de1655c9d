// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/AboutWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

TAboutWindow::TAboutWindow(const QString& version, QWidget* parent) : QDialog(parent)
{
    // The labels get object names because SetLicenceTexts finds the two licence labels by them.
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About"));
    auto* top = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(windowIcon().pixmap(64, 64));
    icon->setObjectName(QStringLiteral("ImgLogo"));
    head->addWidget(icon);
    auto* name = new QLabel(QStringLiteral("Movelta PRO"), this);
    name->setObjectName(QStringLiteral("LProgram"));
    QFont big = name->font();
    // The program name is shown bold at 1.6 times the default point size.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    head->addWidget(name, 1);
    top->addLayout(head);

    auto* versionLabel = new QLabel(QStringLiteral("Version %1").arg(version), this);
    versionLabel->setObjectName(QStringLiteral("LVersion"));
    top->addWidget(versionLabel);
    auto* about = new QLabel(QStringLiteral("Converts video and audio files, DVD titles and audio CD tracks."), this);
    about->setObjectName(QStringLiteral("LAbout"));
    about->setWordWrap(true);
    top->addWidget(about);
    // The two licence labels stay empty until SetLicenceTexts fills them.
    for (const char* name : {"LLicence", "LFFmpeg"}) {
        auto* licence = new QLabel(this);
        licence->setObjectName(QLatin1String(name));
        licence->setWordWrap(true);
        top->addWidget(licence);
    }
    auto* site = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(QLatin1String(kWebSite)), this);
    site->setObjectName(QStringLiteral("LWebSite"));
    site->setTextFormat(Qt::RichText);
    site->setTextInteractionFlags(Qt::TextBrowserInteraction);
    site->setOpenExternalLinks(false);
    // Links are not opened by the label itself; a click passes the URL to QDesktopServices, which
    // opens it in the desktop's browser.
    connect(site, &QLabel::linkActivated, this, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    top->addWidget(site);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    // As the default button, OK is pressed by Enter and accepts the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    top->addLayout(buttons);
}

void TAboutWindow::SetLicenceTexts(const QString& program, const QString& ffmpeg)
{
    // Both labels are created in the constructor under these names, so each lookup finds its
    // label.
    findChild<QLabel*>(QStringLiteral("LLicence"))->setText(program);
    findChild<QLabel*>(QStringLiteral("LFFmpeg"))->setText(ffmpeg);
}
