// Sign-in: options, password sign-in, the current user, the browser sign-in page, sign-up
// and password reset with mailed codes (printed on the console), approval of organisations.
#include <random>

#include "backend.h"
#include "routes_store.h"

namespace devserver {

namespace {
using namespace std::chrono;

// Failures are counted per e-mail string. Once the count reaches this limit, sign-in is refused
// before the password is looked at, so only a password reset (which clears the count) unlocks the
// address.
constexpr int kMaxFailedLogins = 5;
constexpr auto kCodeLifetime = minutes(15);

// The code is a six-digit number from 100000 to 999999. The generator is seeded once per process.
std::string mailCode() {
    static std::mt19937 rng{std::random_device{}()};
    return std::to_string(100000 + rng() % 900000);
}

// These are seconds since the epoch, the same unit as the stored expires field.
long long nowSec() { return duration_cast<seconds>(system_clock::now().time_since_epoch()).count(); }

// A code mailed for `purpose` to `email`: empty when it matches, else the error code.
std::string checkCode(Backend &b, const std::string &purpose, const std::string &email, const std::string &code) {
    // Codes are kept per purpose, then per address, so each address holds at most one live code
    // per purpose. Expiry is checked before the match: with expires 1000 and now 1001, even the
    // right code gives code_expired.
    json &codes = b.db["codes"][purpose];
    if (!codes.contains(email)) return "invalid_code";
    const json &entry = codes[email];
    if (entry.value("expires", 0LL) < nowSec()) return "code_expired";
    if (entry.value("code", "") != code) return "invalid_code";
    return {};
}

// The entry holds the form values plus code and expires and replaces any earlier one. A resend
// therefore restarts the 15-minute window and voids the previous code.
void sendCode(Backend &b, const std::string &purpose, const std::string &email, json extra = json::object()) {
    const std::string code = mailCode();
    extra["code"] = code;
    extra["expires"] = nowSec() + duration_cast<seconds>(kCodeLifetime).count();
    b.db["codes"][purpose][email] = extra;
    b.say("devserver: " + purpose + " code for " + email + ": " + code);
}

// A successful sign-in answers with a fresh token and the public view of the user.
Response session(Backend &b, const json &user) {
    return Backend::ok({{"token", b.newToken(user.value("id", ""))}, {"user", b.publicUser(user)}});
}
}  // namespace

DEVSERVER_ROUTES(authRoutes) {
    // Both purposes start empty each time the routes are registered, and so do the failure counts.
    b.db["codes"] = {{"sign-up", json::object()}, {"reset", json::object()}};
    b.db["failedLogins"] = json::object();

    b.route("GET", "/auth/config", [](Backend &, Call &) {
        return Backend::ok({{"forgot", true}, {"register", true}});
    }, true);

    b.route("POST", "/auth/login", [](Backend &be, Call &c) {
        const json body = c.body();
        if (!body.is_object()) return Backend::err(400, "bad_request");
        const std::string email = textOf(body, "email");
        json &failed = be.db["failedLogins"];
        // The address is taken exactly as sent, so the same address in different letter case is
        // counted separately.
        if (failed.value(email, 0) >= kMaxFailedLogins) return Backend::err(429, "too_many_attempts");
        json *u = be.userByEmail(email);
        if (!u || u->value("password", "") != textOf(body, "password")) {
            // Unknown addresses are counted too. For example, after four failures a fifth makes
            // the count 5, and every later attempt gets 429.
            failed[email] = failed.value(email, 0) + 1;
            return Backend::err(401, "invalid_credentials");
        }
        // The count is cleared before the pending check, so an account waiting for approval that
        // gives the right password still has its count reset.
        failed.erase(email);
        if (u->value("pending", false)) return Backend::err(403, "pending_approval");
        return session(be, *u);
    }, true);

    b.route("GET", "/auth/me", [](Backend &be, Call &c) {
        json *u = be.userById(c.userId);
        if (!u) return Backend::err(401, "unauthorized");
        return Backend::ok({{"user", be.publicUser(*u)}});
    });

    // The browser sign-in: signs the demo account in and sends the browser back to the
    // client's loopback callback with the token.
    b.route("GET", "/auth/desktop", [](Backend &be, Call &c) {
        const auto cb = c.req.paramDecoded("cb");
        if (!cb || (cb->rfind("http://127.0.0.1:", 0) != 0 && cb->rfind("http://localhost:", 0) != 0))
            return Backend::err(400, "bad_callback");
        json *u = be.userByEmail(kDemoEmail);
        const std::string token = be.newToken(u->value("id", ""));
        Response r;
        r.status = 302;
        // The token is joined with "?" or "&" depending on whether the callback already has a
        // query, so a callback ending "/cb" becomes "/cb?token=T" and one ending "/cb?x=1" becomes
        // "/cb?x=1&token=T".
        r.headers.emplace_back("Location", *cb + (cb->find('?') == std::string::npos ? "?" : "&") + "token=" + token);
        r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
        r.body = "<!doctype html><title>Tovimbra</title><p>Signing you in…</p>";
        return r;
    }, true);

    // Sign-up: the form's values wait with the mailed code until it is confirmed.
    b.route("POST", "/auth/register/start", [](Backend &be, Call &c) {
        const json body = c.body();
        if (!body.is_object()) return Backend::err(400, "bad_request");
        const std::string name = trim(textOf(body, "name")), email = textOf(body, "email");
        const std::string password = textOf(body, "password"), type = textOf(body, "type");
        const std::string orgName = trim(textOf(body, "orgName"));
        // The name is trimmed but the address is not. The only test on the address is that it
        // contains an '@'.
        if (name.empty() || email.find('@') == std::string::npos) return Backend::err(400, "invalid_input");
        if (password.size() < 8) return Backend::err(400, "password_too_short");
        if (type != "personal" && type != "org") return Backend::err(400, "invalid_input");
        if (type == "org" && orgName.empty()) return Backend::err(400, "org_name_required");
        // The address is checked here and again at verification, because another sign-up can take
        // it while the code is outstanding.
        if (be.userByEmail(email)) return Backend::err(409, "email_taken");
        sendCode(be, "sign-up", email,
                 {{"name", name}, {"password", password}, {"type", type}, {"orgName", orgName}});
        return Backend::ok({{"sent", true}});
    }, true);

    b.route("POST", "/auth/register/verify", [](Backend &be, Call &c) {
        const json body = c.body();
        if (!body.is_object()) return Backend::err(400, "bad_request");
        const std::string email = textOf(body, "email");
        if (const std::string e = checkCode(be, "sign-up", email, textOf(body, "code")); !e.empty())
            return Backend::err(400, e);
        // The form is copied before its entry is erased. The entry is gone after the first correct
        // code, even when the address turns out to be taken.
        const json form = be.db["codes"]["sign-up"][email];
        be.db["codes"]["sign-up"].erase(email);
        if (be.userByEmail(email)) return Backend::err(409, "email_taken");
        // Every account created here is an OWNER.
        json user = {{"id", be.newId("u")}, {"name", form.value("name", "")}, {"email", email},
                     {"password", form.value("password", "")}, {"role", "OWNER"}, {"hasPassword", true}};
        if (form.value("type", "") == "org") {
            // A new organisation waits until someone approves it.
            const std::string orgName = form.value("orgName", "");
            user["org"] = {{"id", be.newId("o")}, {"name", orgName}};
            // The pending flag makes password sign-in answer pending_approval, and no session is
            // issued here.
            user["pending"] = true;
            be.db["users"].push_back(user);
            be.say("devserver: organisation \"" + orgName + "\" of " + email + " waits for approval");
            return Backend::ok({{"pending", true}, {"org", orgName}, {"orgPending", true}});
        }
        // A personal account has a null org and is signed in at once.
        user["org"] = nullptr;
        be.db["users"].push_back(user);
        return session(be, user);
    }, true);

    // Password reset: the same answer whether or not the address has an account.
    b.route("POST", "/auth/forgot/start", [](Backend &be, Call &c) {
        const json body = c.body();
        if (!body.is_object()) return Backend::err(400, "bad_request");
        const std::string email = textOf(body, "email");
        if (email.find('@') == std::string::npos) return Backend::err(400, "invalid_input");
        // A code is stored and printed only for a known address, while the answer stays identical.
        if (be.userByEmail(email)) sendCode(be, "reset", email);
        return Backend::ok({{"sent", true}});
    }, true);

    b.route("POST", "/auth/forgot/verify", [](Backend &be, Call &c) {
        const json body = c.body();
        if (!body.is_object()) return Backend::err(400, "bad_request");
        const std::string email = textOf(body, "email"), password = textOf(body, "newPassword");
        // The code is checked before the password length, and the code is kept on failure, so a
        // password that is too short can be retried with the same code.
        if (const std::string e = checkCode(be, "reset", email, textOf(body, "code")); !e.empty())
            return Backend::err(400, e);
        if (password.size() < 8) return Backend::err(400, "password_too_short");
        json *u = be.userByEmail(email);
        // The account may have been deleted since the code was sent; that case answers as if the
        // code were wrong.
        if (!u) return Backend::err(400, "invalid_code");
        be.db["codes"]["reset"].erase(email);
        (*u)["password"] = password;
        (*u)["hasPassword"] = true;
        // A reset also lifts the sign-in lockout for the address.
        be.db["failedLogins"].erase(email);
        // An account still waiting for approval gets its new password but no session.
        if (u->value("pending", false)) return Backend::ok({{"pending", true}});
        return session(be, *u);
    }, true);
}

}  // namespace devserver
