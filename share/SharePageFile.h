#pragma once
// The decrypt page as the program carries it.

#include <QByteArray>
#include <QString>

// The name the page has on every server; links lead to it.
inline const QString kSharePageName = QStringLiteral("tarnholm-share.html");

// The page's bytes, exactly as in the source tree.
[[nodiscard]] QByteArray SharePageBytes();
