#pragma once

#include "discovery.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <set>
#include <string>
#include <utility>
#include <vector>

class QUdpSocket;

/// Asks the network for servers as a station does, every little while, and tells of any other server
/// that answers with the run's testing name: a station that finds two such offers may be taken by the
/// other one, which then gets the examinee's name and every answer. Each such server is told of once.
class RivalWatch : public QObject {
    Q_OBJECT
  public:
    static constexpr int IntervalMs = 10000;

    explicit RivalWatch(QObject* parent = nullptr);
    ~RivalWatch() override;

    /// Where the queries go: by default the broadcast address and the discovery group on the port. A
    /// watch under way asks there at once.
    void SetTargets(std::vector<std::pair<QHostAddress, quint16>> targets) {
        m_targets = std::move(targets);
        if (m_socket)
            Ask();
    }
    /// Watches for servers that offer testingName (Windows-1251) and are not this one, whose dialogue
    /// port is ownPort; queries on discoveryPort unless targets were set.
    void Start(const std::string& testingName, quint16 ownPort, quint16 discoveryPort);
    void Stop();

  Q_SIGNALS:
    /// A server at address (the sender of the offer) answers stations with this run's name.
    void OtherServer(const QString& address, const std::string& testingName);

  private:
    void Ask();
    void TakeOffers();

    QUdpSocket* m_socket = nullptr;
    QTimer m_timer;
    std::vector<std::pair<QHostAddress, quint16>> m_targets;
    std::string m_name;
    quint16 m_ownPort = 0;
    quint16 m_discoveryPort = 0;
    std::set<std::pair<QString, quint16>> m_told; // address and dialogue port
};

/// The same testing name to an examinee choosing among offers: letter case and blanks aside.
bool SameTestingName(const std::string& a, const std::string& b);
