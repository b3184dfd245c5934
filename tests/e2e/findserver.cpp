// The station's search for servers as a command, for the test between network namespaces:
//   findserver DIALOGUEPORT [NAME]
// asks the local network as the station does and prints every offer of the first round that brings
// any, in the order of the examinee's choice ("NAME|TESTS|ADDRESS|PORT|PICTUREPORT", UTF-8), or
// "none" after a round without one (exit 3). With NAME it then takes that testing as the examinee
// who picks it does: connects to its offer's dialogue port and prints the themes the server sends
// after the greeting ("themes THEMES"); exit 4 when no offer has that name.

#include "cp1251.h"
#include "serverfinder.h"
#include "serveroffers.h"
#include "wirecontract.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <cstdio>

namespace {

// The first line the socket receives, without its line end; empty when none comes in time.
QByteArray ReadLine(QTcpSocket& socket) {
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(5000))
            return {};
    }
    return socket.readLine().trimmed();
}

int TakeTesting(const DiscoveryOffer& offer) {
    QTcpSocket socket;
    socket.connectToHost(QString::fromStdString(offer.Address), offer.DialoguePort);
    if (!socket.waitForConnected(5000) || ReadLine(socket) != Wire::Greeting) {
        std::printf("no greeting from %s:%d\n", offer.Address.c_str(), offer.DialoguePort);
        return 1;
    }
    socket.write(QByteArray(Wire::ThemesRequest) + Wire::LineEnd);
    const QByteArray themes = ReadLine(socket);
    std::printf("themes %s\n", Cp1251ToQString(themes.toStdString()).toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fputs("findserver DIALOGUEPORT [NAME]\n", stderr);
        return 2;
    }
    const std::string pick = args.size() == 3 ? QStringToCp1251(args[2]) : std::string();
    client::ServerFinder finder;
    int exitCode = 0;
    QObject::connect(&finder, &client::ServerFinder::NoneFound, [&] {
        std::puts("none");
        exitCode = 3;
        app.quit();
    });
    QObject::connect(&finder, &client::ServerFinder::Found, [&](const std::vector<DiscoveryOffer>& offers) {
        exitCode = pick.empty() ? 0 : 4;
        for (const DiscoveryOffer& offer : client::OffersByName(offers)) {
            std::printf("%s|%d|%s|%d|%d\n", Cp1251ToQString(offer.TestingName).toUtf8().constData(),
                        offer.Tests, offer.Address.c_str(), offer.DialoguePort, offer.PicturePort);
            if (!pick.empty() && offer.TestingName == pick)
                exitCode = TakeTesting(offer);
        }
        app.quit();
    });
    finder.Start(static_cast<quint16>(args[1].toUInt()));
    app.exec();
    std::fflush(stdout);
    return exitCode;
}
