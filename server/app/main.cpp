#include "apperror.h"
#include "mainwindow.h"
#include "picturelibrary.h"
#include "qtrussian.h"
#include "serverconfig.h"
#include "storedpath.h"
#include "teststore.h"
#include "verbs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include "epolldispatcher.h"
#endif

#include <memory>

namespace {

// The console started from the menu has no workspace around it: it goes to the user's. What the
// examiner is to be told (the workspace just made, or why it could not be), for once the window is
// there; empty when nothing is to be told.
struct WorkspaceNews {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
};

WorkspaceNews EnterConsoleWorkspace() {
    const std::string userWorkspace = UserDataFolder() + "\\workspace";
    try {
        const ConsoleWorkspace workspace = ChooseConsoleWorkspace(userWorkspace, InstalledDemoFolder());
        if (workspace.folder.empty())
            return {};
        ChangeCurrentDir(workspace.folder);
        if (!workspace.created)
            return {};
        return {QMessageBox::Information,
                QString::fromUtf8("Создана рабочая папка экзаменатора: %1\n"
                                  "В ней настройки server.ini, тесты (Tests), тестирования и их результаты "
                                  "(Work), отчёты (Results); начало положено демонстрационным тестированием.")
                    .arg(DisplayPath(workspace.folder))};
    } catch (const AppError& error) {
        return {QMessageBox::Critical, QString::fromUtf8("Рабочая папка %1 не создана: %2")
                                           .arg(DisplayPath(userWorkspace), error.Message().ToQString())};
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        QApplication app(argc, argv);
        UseQtRussianTexts();
        // The process-wide tables live as long as the console.
        const auto store = std::make_unique<TestStore>();
        PictureLibrary pictures;
        ServerConfig config;
        const WorkspaceNews news = EnterConsoleWorkspace();
        TForm1 console(*store, pictures, config);
        console.show();
        if (!news.text.isEmpty()) {
            auto* box =
                new QMessageBox(news.icon, console.windowTitle(), news.text, QMessageBox::Ok, &console);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
        return app.exec();
    }
#ifdef Q_OS_LINUX
    // Without a window the main thread waits on epoll: Qt's dispatchers poll every station's socket at
    // each turn of the loop, which with thousands of stations was most of the run's time.
    QCoreApplication::setEventDispatcher(new EpollEventDispatcher);
#endif
    QCoreApplication app(argc, argv);
    UseQtRussianTexts();
    return RunHeadlessCommand(QCoreApplication::arguments().mid(1));
}
