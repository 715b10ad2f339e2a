#pragma once
// The vendor's web API of the roll call: the login, the lesson deduction and the lesson photo
// upload, over CHttpClient. Every call is synchronous and may take up to the HTTP layer's
// timeouts; the roll call runs them on workers.

#include "data/records/records_consult.h"
#include "data/records/records_school.h"

#include <QString>

#include <string>
#include <vector>

// The client version the login reports.
inline constexpr const char* kWebApiClientVersion = "2.97N";

// Shown when remote.ini [web] ApiBaseUrl is not set; nothing is sent then.
QString WebApiAddressMissingText();

// The endpoint under the base address ("/teacher/", "/dianming/upload.php"); empty when
// the base address is not set.
QString WebApiEndpoint(const char* path);
bool WebApiAddressSet();

// One student of the attendance list. A make-up student is a class membership of another
// class and is sent with that class.
struct AttendanceEntry {
    enum Kind { Regular, Trial, MakeUp };
    Kind kind = Regular;
    ClassMemberRec member; // Regular and MakeUp
    TrialLessonRec trial;  // Trial
};

// The deduction's "parms": a JSON array with one object of strings per entry, in order.
std::string BuildAttendanceArray(const std::vector<AttendanceEntry>& entries, int teacherId,
                                 const QString& teacherName);

// True when the reply is a JSON object whose "result" is the integer 0.
bool IsApiSuccess(const std::string& reply);

// Logs in with the account's phone and the password the user typed. True on success, with
// the PHPSESSID value in cookie (empty when the server set none). On failure refusal holds
// what the caller tells the user ("提示"): "登录失败", or the missing-address text.
bool WebApiLogin(const QString& phone, const QString& typedPassword, QString& cookie, QString& refusal);

struct DeductRequest {
    std::string parms; // BuildAttendanceArray
    QString photoName; // "%d-%s" of the class id and "%Y%m%d%H%M%S"
    QString rollCallTime; // "%Y-%m-%d %H:%M:%S"
    int times = 1;
    bool pushMsg = true;
    QString memo;
};

// Sends the deduction with the login cookie (may be empty); the reply bytes, empty when the
// transport failed or the base address is not set.
std::string WebApiDeduct(const QString& cookie, const DeductRequest& request);

// Uploads the lesson photo; the reply only goes to the debugger output. False when it was not
// sent or refused (a file that cannot be opened shows "Unable to open the file.").
bool WebApiUploadPhoto(int branchId, int classId, int companyId, const QString& photoName,
                       const QString& filePath);

// What the roll call does with a deduction reply.
struct DeductOutcome {
    bool show = false;    // show text with caption
    QString text;
    QString caption;
    bool success = false; // "result" is 0
};
DeductOutcome ReadDeductReply(const std::string& reply);
