#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Тестирующая система [клиент - сетевая версия]"));
    window.show();
    return app.exec();
}
