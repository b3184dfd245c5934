#pragma once

#include "resumefixture.h"

/// The built server program run in the workspace.
class HeadlessTest : public ::testing::Test {
  protected:
    void Start(const QStringList& args) { ASSERT_TRUE(server.Start(ws.Path(), args)); }

    /// Runs the program to its end: its exit code, -1 when it did not end in time.
    int Run(const QStringList& args) {
        Start(args);
        return Finished();
    }

    int Finished() { return server.Finished(); }
    QString WaitForLine(const QString& start) { return server.WaitForLine(start); }
    bool WaitForPorts(quint16& dialoguePort, quint16& picturePort) {
        return server.WaitForPorts(dialoguePort, picturePort);
    }
    QString Out() const { return server.Out(); }
    QString Err() { return server.Err(); }

    Workspace ws;
    ServerProcess server;
};
