#pragma once
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <chrono>

#include <QCoroTask>

// The system's light/dark setting as the interface sees it, and the application font. The
// palette (C.qml) and the root's Material theme bind to `dark`.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY fontFamilyChanged)
    // The icon font: icons are drawn as ligatures of their names ("check_circle").
    Q_PROPERTY(QString iconFamily READ iconFamily NOTIFY fontFamilyChanged)
    // Colour changes blend over 200 ms; pictures and tests switch it off to see end states.
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
    // Whether colour changes blend now: animated, and the system has answered once. The first
    // answer is how the window starts, not a change, so it never blends.
    Q_PROPERTY(bool blends READ blends NOTIFY blendsChanged)

public:
    static Theme &i();
    static Theme *create(QQmlEngine *, QJSEngine *);

    bool dark() const { return m_dark; }
    void setDark(bool dark);
    QString fontFamily() const { return m_fontFamily; }
    QString iconFamily() const { return m_iconFamily; }
    bool animated() const { return m_animated; }
    void setAnimated(bool on);
    bool blends() const { return m_animated && !m_waiting; }

    // Follows the theme-source facility when one is installed (light otherwise).
    void watchSystem();
    // Done once the theme source has given its first answer (or none is watched), or after
    // `limit`: start-up draws the first frame in the system's brightness.
    QCoro::Task<> answered(std::chrono::milliseconds limit);
    // Registers the shipped font files (<assetDir>/fonts, icons in fonts/icons) and makes
    // the text family the application font. Returns that family, empty when none loaded.
    QString loadFonts(const QString &assetDir);
    // The same in two halves, so start-up can register the files on a worker thread while
    // the window and the stores are set up: registerFonts may run on any thread,
    // useFonts runs on the interface thread before the first text is laid out.
    struct Fonts {
        QString text, icons;
    };
    static Fonts registerFonts(const QString &assetDir);
    void useFonts(const Fonts &fonts);

signals:
    void darkChanged();
    void fontFamilyChanged();
    void animatedChanged();
    void blendsChanged();
    void firstAnswer();

private:
    explicit Theme(QObject *parent = nullptr) : QObject(parent) {}
    bool m_dark = false;
    bool m_animated = true;
    bool m_waiting = false;  // watching, no answer yet
    QString m_fontFamily;
    QString m_iconFamily;
};
