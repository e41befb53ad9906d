// The DDE server conversation and item: Linux has no DDE, so they live in the process and hold their names
// and text for whatever part of the program asks; any name is accepted.
#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

namespace kestrelon::platform {

// A conversation's name is the topic a client would open under the program's service name.
class DdeServerConv {
public:
    // The program file's base name.
    static QString ServiceName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

    QString Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }

private:
    QString name_;
};

// One item of a conversation, with the text a client would read.
class DdeServerItem {
public:
    QString Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    QString Text() const { return text_; }
    void SetText(const QString& text) { text_ = text; }
    DdeServerConv* ServerConv() const { return serverConv_; }
    void SetServerConv(DdeServerConv* conversation) { serverConv_ = conversation; }

private:
    QString name_;
    QString text_;
    DdeServerConv* serverConv_ = nullptr;
};

}  // namespace kestrelon::platform
