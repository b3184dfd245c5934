#pragma once

#include "answerpool.h"
#include "clientsettings.h"
#include "discovery.h"
#include "messageseam.h"
#include "questionview.h"
#include "stationdialogue.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace client {

class DialogueSocket;
class PictureFetch;
class ServerFinder;
class StationNotice;

/// The examinee's station: one window that shows the screens of the station's dialogue, from the
/// start button to the last result, and hands the examinee's input and the sockets' news to it.
/// Controls keep their designed places, scaled with the window; they are public, as a designed form's
/// are, so that a driver can reach them, and each has its member name as its objectName. Those of the
/// question are the question view's, under the same names.
class TMainWindow : public QMainWindow, public QuestionControls {
    Q_OBJECT
  public:
    /// Reads the settings file at once; a failure is told through the seam when the window is first
    /// shown. Without a seam the window shows real message boxes.
    explicit TMainWindow(std::unique_ptr<MessageSeam> seam = nullptr,
                         const std::string& settingsPath = "client.ini", QWidget* parent = nullptr);
    ~TMainWindow() override;

    /// Overrides the server's address from the settings (the station no longer looks for one).
    void SetServer(const QString& host, quint16 dialoguePort, quint16 picturePort);
    /// Overrides the tick of the time display, the pause before a per-question expiry sends and the
    /// time a picture may take (1000, 1000 and 10000 ms).
    void SetTimings(int tickMs, int expiryPauseMs, int pictureTimeoutMs);
    /// Overrides how long a resumable server may owe a reply before it is taken for lost (10000 ms).
    void SetSilenceLimit(int ms);

    const TSettings& Settings() const { return m_settings; }
    const QFont& TextFont() const;
    const QFont& VarsFont() const;
    /// Picture slot 1..23 of the question shown; a null image for a picture that failed.
    const QImage& Picture(int slot) const { return m_pictures[slot]; }
    bool InTest() const { return m_dialogue.InTest(); }
    QString StatusText() const;

    // Connect screen
    QPushButton* Connect2Server; // "Начать тестирование"
    QLabel* StatusBar1;          // "Нет соединения" at start
    // Name entry
    QLabel* Label10;        // the themes
    QLabel* Label1;         // "Введите ваше имя и фамилию"
    QLineEdit* ChoovakName; // the name
    QPushButton* Button1;   // "Начать тестирование"
    // Question
    QLabel* Label2;          // "Вопрос", then the question header
    QuestionView* Question;  // the question's text, picture and answer controls
    QPushButton* Button2;    // "Дальше"
    QGroupBox* TimeGroupBox; // "Оставшееся время на вопрос", or "... на тест"
    QLabel* TimeLeftLabel;   // the time left
    QLabel* PauseCover;      // "Пауза", over the question while the examiner pauses the run
    StationNotice* Notice;   // what the station waits for, large in the middle of the window
    // Result
    QLabel* Label3;       // "Тестировался : "
    QLabel* Label5;       // the examinee's name
    QLabel* Label4;       // "Результат :"
    QLabel* Label6;       // the result lines
    QLabel* NextTest;     // the next test, or that all are taken
    QPushButton* Button3; // "OK"
    // Menu
    QAction* N3; // "Файл" / "Выход"
    QAction* N4; // "?" / "О программе"

    QTimer* TestTime;
    DialogueSocket* ClientSocket;
    ServerFinder* StationFinder; // looks for the server when SERVERHOST is empty or "auto"

  Q_SIGNALS:
    void StatusChanged(const QString& text);

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormShow();
    void Apply(const StationStep& step);
    void ShowScreen(StationScreen screen);
    void SetStatus(const QString& text);
    /// A status with what a self-check block's server said of the answer sent last.
    QString WithVerdict(const QString& status) const;
    void StopInteraction();

    // Dialogue
    void Connect2ServerClick();
    void ClientSocketConnecting();
    void ClientSocketConnect();
    void ClientSocketRead(const std::string& line);
    /// unanswered: this side gave the connection up for want of a reply.
    void ClientSocketDisconnect(bool unanswered = false);
    void ClientSocketError(const QString& text);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void N3Click();
    void N4Click();
    void ShowThemes();
    void ShowResults();
    void PlaceNextTest();
    void OfferNewStart();
    /// "Начать тестирование" of the first screen, with the keyboard, so that Enter starts.
    void ShowStartButton();
    void OpenConnection();
    void ServersFound(const std::vector<DiscoveryOffer>& offers);
    void UseServer(const DiscoveryOffer& offer);

    // Outage: the connection lost during a resumable test
    void BeginOutage();
    void ShowOutage();
    void EndOutage();

    // Question presentation
    void FetchPictures();
    void PicturesFetched(const QList<QByteArray>& replies, const QList<bool>& complete);
    void FreePictures();
    void StartQuestion(int32_t number, int32_t total, const std::string& name);
    void ShowQuestion(int32_t number, int32_t total, const std::string& name);
    void ResetQuestion();
    void ShowQuestionPanels(bool visible);
    void ShowPause();

    // Time limits
    void StartTestTime();
    void StartQuestionTime();
    void TestTimeTimer();
    void ShowTimeLeft(int32_t seconds);
    void SetInputBlocked(bool blocked);

    // Layout: the designed one times the window's factor; the texts of the question times the
    // examinee's zoom besides.
    void Rescale();
    void ZoomTexts(double step);

    std::unique_ptr<MessageSeam> m_seam;
    PictureFetch* m_fetch;
    TSettings m_settings;
    std::string m_settingsError;
    bool m_poolBuilt = false;
    int m_expiryPauseMs = 1000;
    StationDialogue m_dialogue;
    QuestionPictures m_pictures;
    bool m_inputBlocked = false;
    QElapsedTimer m_outage;
    QTimer* m_outageClock;
    bool m_findServer = false;
    QPoint m_origin;
    double m_textZoom = 1.0;
};

} // namespace client
