// The console grows from its designed size: the lists take the room gained, the buttons below them
// and the status bars move down with it, and nothing keeps a line of the examinee list cut.

#include "mainwindow.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

void TForm1::AnchorControls() {
    using A = DesignAnchors;
    m_anchors.Add(ToolBar1, A::Wider);
    m_anchors.Add(TestsList, A::Taller);
    m_anchors.Add(AddTest, A::Downward);
    m_anchors.Add(DelTest, A::Downward);
    m_anchors.Add(TestSettBox, A::Wider);
    m_anchors.Add(RunTesting, A::Downward);
    m_anchors.Add(StopTesting, A::Downward);
    m_anchors.Add(ClientList, A::Wider | A::Taller);
    m_anchors.Add(DisconnectClient, A::Rightward);
    m_anchors.Add(AddressLabel, A::Rightward | A::Taller);
    m_anchors.Add(StatusTests, A::Wider | A::Downward);
    m_anchors.Add(StatusTestsPanels[4], A::Wider);
    m_anchors.Add(StatusSost, A::Wider | A::Downward);
    m_anchors.Add(StatusSostPanels[1], A::Wider);
    m_anchors.Add(LoadProgressBar, A::Rightward);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const QWidget* client = centralWidget();
    m_anchors.Apply(client->size() - client->minimumSize());
}
