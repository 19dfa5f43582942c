// OpenSSL's libcrypto and libssl as the stand-in calls them: loaded by the first certificate,
// signature or TLS session it handles, so that a process that handles none (a plug-in that only
// links this framework) never maps OpenSSL nor binds its thousands of symbols. Not a platform
// interface.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <CoreFoundation/CFLibraryOnFirstUse.h>

namespace security_internal {

// Each member is named after the OpenSSL function it points to. The header macros the stand-in
// used (BIO_set_retry_read, SSL_get_app_data, sk_X509_num, OPENSSL_free, ...) are written out
// as calls of these.
struct OpenSSLFunctions {
  decltype(&::ASN1_STRING_get0_data) ASN1_STRING_get0_data;
  decltype(&::ASN1_STRING_length) ASN1_STRING_length;
  decltype(&::ASN1_STRING_to_UTF8) ASN1_STRING_to_UTF8;
  decltype(&::BIO_clear_flags) BIO_clear_flags;
  decltype(&::BIO_free) BIO_free;
  decltype(&::BIO_get_data) BIO_get_data;
  decltype(&::BIO_get_new_index) BIO_get_new_index;
  decltype(&::BIO_meth_free) BIO_meth_free;
  decltype(&::BIO_meth_new) BIO_meth_new;
  decltype(&::BIO_meth_set_ctrl) BIO_meth_set_ctrl;
  decltype(&::BIO_meth_set_read) BIO_meth_set_read;
  decltype(&::BIO_meth_set_write) BIO_meth_set_write;
  decltype(&::BIO_new) BIO_new;
  decltype(&::BIO_new_file) BIO_new_file;
  decltype(&::BIO_set_data) BIO_set_data;
  decltype(&::BIO_set_flags) BIO_set_flags;
  decltype(&::BIO_set_init) BIO_set_init;
  decltype(&::CMS_ContentInfo_free) CMS_ContentInfo_free;
  decltype(&::CMS_SignerInfo_get0_algs) CMS_SignerInfo_get0_algs;
  decltype(&::CMS_get0_SignerInfos) CMS_get0_SignerInfos;
  decltype(&::CMS_get0_type) CMS_get0_type;
  decltype(&::CMS_get1_certs) CMS_get1_certs;
  decltype(&::CMS_is_detached) CMS_is_detached;
  decltype(&::CMS_set1_signers_certs) CMS_set1_signers_certs;
  decltype(&::CMS_verify) CMS_verify;
  decltype(&::CRYPTO_free) CRYPTO_free;
  decltype(&::ERR_clear_error) ERR_clear_error;
  decltype(&::ERR_peek_last_error) ERR_peek_last_error;
  decltype(&::OBJ_obj2nid) OBJ_obj2nid;
  decltype(&::OBJ_obj2txt) OBJ_obj2txt;
  decltype(&::OPENSSL_sk_num) OPENSSL_sk_num;
  decltype(&::OPENSSL_sk_pop_free) OPENSSL_sk_pop_free;
  decltype(&::OPENSSL_sk_value) OPENSSL_sk_value;
  decltype(&::SSL_CTX_ctrl) SSL_CTX_ctrl;
  decltype(&::SSL_CTX_free) SSL_CTX_free;
  decltype(&::SSL_CTX_get_cert_store) SSL_CTX_get_cert_store;
  decltype(&::SSL_CTX_new) SSL_CTX_new;
  decltype(&::SSL_CTX_set_default_verify_paths) SSL_CTX_set_default_verify_paths;
  decltype(&::SSL_ctrl) SSL_ctrl;
  decltype(&::SSL_do_handshake) SSL_do_handshake;
  decltype(&::SSL_free) SSL_free;
  decltype(&::SSL_get_error) SSL_get_error;
  decltype(&::SSL_get_ex_data) SSL_get_ex_data;
  decltype(&::SSL_get_ex_data_X509_STORE_CTX_idx) SSL_get_ex_data_X509_STORE_CTX_idx;
  decltype(&::SSL_get_verify_result) SSL_get_verify_result;
  decltype(&::SSL_is_init_finished) SSL_is_init_finished;
  decltype(&::SSL_new) SSL_new;
  decltype(&::SSL_read_ex) SSL_read_ex;
  decltype(&::SSL_set1_host) SSL_set1_host;
  decltype(&::SSL_set_bio) SSL_set_bio;
  decltype(&::SSL_set_connect_state) SSL_set_connect_state;
  decltype(&::SSL_set_ex_data) SSL_set_ex_data;
  decltype(&::SSL_set_verify) SSL_set_verify;
  decltype(&::SSL_shutdown) SSL_shutdown;
  decltype(&::SSL_version) SSL_version;
  decltype(&::SSL_write_ex) SSL_write_ex;
  decltype(&::TLS_client_method) TLS_client_method;
  decltype(&::X509_NAME_ENTRY_get_data) X509_NAME_ENTRY_get_data;
  decltype(&::X509_NAME_ENTRY_get_object) X509_NAME_ENTRY_get_object;
  decltype(&::X509_NAME_entry_count) X509_NAME_entry_count;
  decltype(&::X509_NAME_get_entry) X509_NAME_get_entry;
  decltype(&::X509_NAME_get_index_by_NID) X509_NAME_get_index_by_NID;
  decltype(&::X509_STORE_CTX_get_error) X509_STORE_CTX_get_error;
  decltype(&::X509_STORE_CTX_get_ex_data) X509_STORE_CTX_get_ex_data;
  decltype(&::X509_STORE_add_cert) X509_STORE_add_cert;
  decltype(&::X509_cmp) X509_cmp;
  decltype(&::X509_cmp_current_time) X509_cmp_current_time;
  decltype(&::X509_free) X509_free;
  decltype(&::X509_get0_notAfter) X509_get0_notAfter;
  decltype(&::X509_get0_notBefore) X509_get0_notBefore;
  decltype(&::X509_get0_pubkey_bitstr) X509_get0_pubkey_bitstr;
  decltype(&::X509_get_issuer_name) X509_get_issuer_name;
  decltype(&::X509_get_subject_name) X509_get_subject_name;
  decltype(&::d2i_CMS_ContentInfo) d2i_CMS_ContentInfo;
  decltype(&::d2i_X509) d2i_X509;
  decltype(&::i2d_X509) i2d_X509;

  void bind(cfinternal::LibrarySymbols &symbols);

  // OPENSSL_free.
  void release(void *bytes) const { CRYPTO_free(bytes, OPENSSL_FILE, OPENSSL_LINE); }
  // sk_X509_num, sk_CMS_SignerInfo_num.
  template <typename Stack> int count(const Stack *stack) const {
    return OPENSSL_sk_num(reinterpret_cast<const OPENSSL_STACK *>(stack));
  }
  // sk_X509_value, sk_CMS_SignerInfo_value.
  template <typename Item, typename Stack> Item *at(const Stack *stack, int index) const {
    return static_cast<Item *>(
        OPENSSL_sk_value(reinterpret_cast<const OPENSSL_STACK *>(stack), index));
  }
};

// The functions, loaded on the first call; null when libcrypto or libssl cannot be loaded (the
// first failure is reported on the standard error).
const OpenSSLFunctions *loadOpenSSL();

// The functions where an OpenSSL object already exists, which only a loaded OpenSSL makes.
const OpenSSLFunctions &openssl();

} // namespace security_internal
