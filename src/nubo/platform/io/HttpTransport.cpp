/*
 * Chooses the platform's transport at compile time and passes the start-up hold on to it. In the
 * web build both start-up calls do nothing, so transfers there are never held.
 */
#include "nubo/platform/io/HttpTransport.h"

#ifdef NUBO_WEB
#include "nubo/platform/io/FetchHttpTransport.h"
#else
#include "nubo/platform/io/CurlHttpTransport.h"
#endif

namespace nubo {

std::shared_ptr<HttpTransport> HttpTransport::makeDefault() {
#ifdef NUBO_WEB
    return std::make_shared<FetchHttpTransport>();
#else
    return std::make_shared<CurlHttpTransport>();
#endif
}

void HttpTransport::startingUp() {
#ifndef NUBO_WEB
    CurlHttpTransport::holdOpening();
#endif
}

void HttpTransport::startUpFinished() {
#ifndef NUBO_WEB
    CurlHttpTransport::allowOpening();
#endif
}

} // namespace nubo
