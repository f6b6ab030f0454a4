/*
 * Holds the interface's brightness, blending state and font families in one process-wide object.
 * watchSystem marks it waiting, which holds blends false, until the theme source's first answer
 * sets dark and emits firstAnswer once; answered awaits that signal with a time limit. Fonts are
 * registered from the asset folders and then made the application font, in one call or in two
 * halves.
 */
#include "app/core/theme.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>

#include <QCoroSignal>

#include "platform/filedialogs.h"
#include "platform/platform.h"
#include "platform/themesource.h"

// Created on first use and never deleted, so C++ and every QML engine share the same object.
Theme &Theme::i() {
    static Theme *inst = new Theme;
    return *inst;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *) {
    // Keeps the QML engine from deleting the object the process holds.
    QQmlEngine::setObjectOwnership(&i(), QQmlEngine::CppOwnership);
    return &i();
}

void Theme::setDark(bool dark) {
    if (m_dark == dark) return;
    m_dark = dark;
    // The file dialog drawn by the application takes the same brightness.
    plat::FileDialogs::setDarkAppearance(dark);
    emit darkChanged();
}

void Theme::setAnimated(bool on) {
    if (m_animated == on) return;
    m_animated = on;
    emit animatedChanged();
    // blends reads m_animated, so it changes too.
    emit blendsChanged();
}

void Theme::watchSystem() {
    auto *source = plat::Platform::i().get<plat::ThemeSource>();
    if (!source) return;
    // Until the first answer, blends is false, so the start-up brightness does not blend.
    m_waiting = true;
    emit blendsChanged();
    // The source may answer after this object is gone; the guard drops such answers.
    QPointer<Theme> self(this);
    source->watch([self](bool dark) {
        if (!self) return;
        // The brightness first, while nothing blends; then changes blend again.
        self->setDark(dark);
        if (!self->m_waiting) return;
        self->m_waiting = false;
        emit self->blendsChanged();
        emit self->firstAnswer();
    });
}

QCoro::Task<> Theme::answered(std::chrono::milliseconds limit) {
    if (!m_waiting) co_return;
    co_await qCoro(this, &Theme::firstAnswer, limit);
}

namespace {
// Registers every font file of a folder; the family of the first one that loads.
QString addFonts(const QDir &dir) {
    QString family;
    // Sorted by name, so the family returned is that of the first file in name order that loads; a
    // file that fails to load is skipped.
    const QStringList files = dir.entryList({QStringLiteral("*.woff"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                            QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id < 0) continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !families.isEmpty()) family = families.first();
    }
    return family;
}
}  // namespace

Theme::Fonts Theme::registerFonts(const QString &assetDir) {
    return {addFonts(QDir(assetDir + QStringLiteral("/fonts"))), addFonts(QDir(assetDir + QStringLiteral("/fonts/icons")))};
}

void Theme::useFonts(const Fonts &fonts) {
    if (!fonts.text.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setFamily(fonts.text);
        QGuiApplication::setFont(font);
    }
    // Both families share one notify signal, so it fires once when either differs.
    if (fonts.text != m_fontFamily || fonts.icons != m_iconFamily) {
        m_fontFamily = fonts.text;
        m_iconFamily = fonts.icons;
        emit fontFamilyChanged();
    }
}

QString Theme::loadFonts(const QString &assetDir) {
    const Fonts fonts = registerFonts(assetDir);
    useFonts(fonts);
    return fonts.text;
}
