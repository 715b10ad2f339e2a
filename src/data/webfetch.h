#pragma once
// Web resources fetched with an HTTP GET, and string members of JSON answers.
// No state; any thread.

#include <QString>
#include <memory>
#include <rapidjson/document.h>

// Body limits in bytes (one byte of each goes to the terminating zero).
inline constexpr int kBookLookupLimit = 10485760;
inline constexpr int kDownloadFileLimit = 104857600;
inline constexpr int kHttpTextLimit = 5000;

// GETs url. On entry size is the limit; on success the buffer holds the body
// (at most size - 1 bytes) and a zero, and size is the body length.
// On failure: null and size 0.
std::unique_ptr<char[]> HttpGetBuffer(const QString& url, int& size);

// Saves a non-empty body to path (created or truncated). False when no body
// came or the file could not be written in full.
bool DownloadFile(const QString& url, const QString& path);

// A non-empty UTF-8 body into out: 0. Otherwise 1 and out unchanged.
[[nodiscard]] int HttpGetText(const QString& url, QString& out);

// The string member name of obj into out; empty when obj is not an object or the
// member is missing or not a string. utf8 0 takes the system code page.
QString& GetJsonText(QString& out, const rapidjson::Value& obj, const char* name, int utf8);
