#pragma once
// The captions and the lost-server text that the pages' message boxes share.

#include <QString>

inline const QString kTipCaption = QStringLiteral("提示");
inline const QString kErrorCaption = QStringLiteral("错误");
inline const QString kNoServerText = QStringLiteral("连接服务器失败（可能是网速太慢）");
