// The console's offer, at start, to go on with a run that the console's or the computer's death cut
// short. Its journal is replayed by the run's start itself, as for `server run NAME`.

#include "mainwindow.h"

#include "cp1251.h"
#include "interruptedtesting.h"
#include "storedpath.h"
#include "testing.h"
#include "uiprompts.h"

void TForm1::OfferInterruptedTesting() {
    const std::vector<std::string> interrupted = InterruptedTestings(m_config);
    if (interrupted.empty())
        return;
    const std::string name = interrupted.front();
    m_prompts->question(
        QString::fromUtf8("Тестирование «%1» было прервано, не завершившись. Продолжить?\n"
                          "Станции подключатся сами, и экзаменуемые продолжат с тех вопросов, на которых "
                          "остановились.\n«Нет» — продолжить можно и позже: откройте это тестирование и "
                          "нажмите «Начать тестирование».")
            .arg(Cp1251ToQString(name)),
        [this, name] {
            Guarded([&] {
                OpenChosenTesting(QString::fromStdString(StoredToNative(TestingFilePath(m_config, name))));
                if (m_run->TestingName() == name)
                    RunTestingClick();
            });
        });
}
