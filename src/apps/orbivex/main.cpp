#include <QApplication>
#include <QLabel>

// Start window until the tabbed browser is wired in.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Orbivex"));
    window.setWindowTitle(QStringLiteral("Orbivex"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
