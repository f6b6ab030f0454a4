// Sign-in: options, password sign-in, the current user, and the browser sign-in page.
#include "backend.h"

namespace devserver {

DEVSERVER_ROUTES(authRoutes) {
    b.route("GET", "/auth/config", [](Backend &, Call &) {
        return Backend::ok({{"passwordReset", true}, {"registration", true}});
    }, true);

    b.route("POST", "/auth/login", [](Backend &be, Call &c) {
        const json body = c.body();
        if (!body.is_object()) return Backend::err(400, "bad_request");
        const std::string email = body.value("email", "");
        json *u = be.userByEmail(email);
        if (!u || u->value("password", "") != body.value("password", "")) return Backend::err(401, "invalid_credentials");
        if (u->value("pending", false)) return Backend::err(403, "pending_approval");
        const std::string token = be.newToken(u->value("id", ""));
        return Backend::ok({{"token", token}, {"user", be.publicUser(*u)}});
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
        r.headers.emplace_back("Location", *cb + (cb->find('?') == std::string::npos ? "?" : "&") + "token=" + token);
        r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
        r.body = "<!doctype html><title>Tovimbra</title><p>Signing you in…</p>";
        return r;
    }, true);
}

}  // namespace devserver
