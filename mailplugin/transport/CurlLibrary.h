// libcurl as the plug-in calls it: loaded by the first call that makes a session handle (a send,
// a kept connection), so that a call that sends nothing never loads libcurl and the two dozen
// libraries it pulls in.
#pragma once

#include <curl/curl.h>

#include <CoreFoundation/CFLibraryOnFirstUse.h>

#include <string>

struct CurlFunctions {
  decltype(&::curl_easy_init) easyInit;
  decltype(&::curl_easy_cleanup) easyCleanup;
  decltype(&::curl_easy_setopt) easySetopt;
  decltype(&::curl_easy_perform) easyPerform;
  decltype(&::curl_easy_getinfo) easyGetinfo;
  decltype(&::curl_easy_strerror) easyStrerror;
  decltype(&::curl_slist_append) slistAppend;
  decltype(&::curl_slist_free_all) slistFreeAll;

  void bind(cfinternal::LibrarySymbols &symbols) {
    symbols.bind(easyInit, "curl_easy_init");
    symbols.bind(easyCleanup, "curl_easy_cleanup");
    symbols.bind(easySetopt, "curl_easy_setopt");
    symbols.bind(easyPerform, "curl_easy_perform");
    symbols.bind(easyGetinfo, "curl_easy_getinfo");
    symbols.bind(easyStrerror, "curl_easy_strerror");
    symbols.bind(slistAppend, "curl_slist_append");
    symbols.bind(slistFreeAll, "curl_slist_free_all");
  }
};

// The functions, loaded on the first call; null, with `error` saying what is missing, when libcurl
// cannot be loaded.
const CurlFunctions *loadLibcurl(std::string *error = nullptr);

// The functions where a session handle exists, which only a loaded libcurl makes. Throws
// std::runtime_error when libcurl cannot be loaded.
const CurlFunctions &libcurl();
