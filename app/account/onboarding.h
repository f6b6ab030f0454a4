#pragma once
#include <QObject>
#include <QQmlEngine>

// The introduction's end: the flag is set for this run and stored, then the sign-in screen
// or, with a session, the main shell becomes the only screen.
void markOnboarded();
void finishOnboarding();

class Onboarding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void finish() const { finishOnboarding(); }
};
