// Loading libcrypto and libssl on first use.
#include "OpenSSLFunctions.h"

namespace security_internal {

// Fills one table of OpenSSL function pointers and hands it to the rest of the framework, so that
// calls go through the table and not through symbols linked in directly. loadOpenSSL builds the
// table once and openssl gives it as a reference; bind names the symbols, one for each pointer in
// the struct. A function newly called through the table needs both a member in the struct and a
// line here, under the same name. Code that may run before OpenSSL is loaded must test loadOpenSSL
// first.
void OpenSSLFunctions::bind(cfinternal::LibrarySymbols &symbols) {
  CF_BIND_FUNCTION(symbols, ASN1_STRING_get0_data);
  CF_BIND_FUNCTION(symbols, ASN1_STRING_length);
  CF_BIND_FUNCTION(symbols, ASN1_STRING_to_UTF8);
  CF_BIND_FUNCTION(symbols, BIO_clear_flags);
  CF_BIND_FUNCTION(symbols, BIO_free);
  CF_BIND_FUNCTION(symbols, BIO_get_data);
  CF_BIND_FUNCTION(symbols, BIO_get_new_index);
  CF_BIND_FUNCTION(symbols, BIO_meth_free);
  CF_BIND_FUNCTION(symbols, BIO_meth_new);
  CF_BIND_FUNCTION(symbols, BIO_meth_set_ctrl);
  CF_BIND_FUNCTION(symbols, BIO_meth_set_read);
  CF_BIND_FUNCTION(symbols, BIO_meth_set_write);
  CF_BIND_FUNCTION(symbols, BIO_new);
  CF_BIND_FUNCTION(symbols, BIO_new_file);
  CF_BIND_FUNCTION(symbols, BIO_set_data);
  CF_BIND_FUNCTION(symbols, BIO_set_flags);
  CF_BIND_FUNCTION(symbols, BIO_set_init);
  CF_BIND_FUNCTION(symbols, CMS_ContentInfo_free);
  CF_BIND_FUNCTION(symbols, CMS_SignerInfo_get0_algs);
  CF_BIND_FUNCTION(symbols, CMS_get0_SignerInfos);
  CF_BIND_FUNCTION(symbols, CMS_get0_type);
  CF_BIND_FUNCTION(symbols, CMS_get1_certs);
  CF_BIND_FUNCTION(symbols, CMS_is_detached);
  CF_BIND_FUNCTION(symbols, CMS_set1_signers_certs);
  CF_BIND_FUNCTION(symbols, CMS_verify);
  // OPENSSL_free is a macro over this function, so the struct's release calls it directly.
  CF_BIND_FUNCTION(symbols, CRYPTO_free);
  CF_BIND_FUNCTION(symbols, ERR_clear_error);
  CF_BIND_FUNCTION(symbols, ERR_peek_last_error);
  CF_BIND_FUNCTION(symbols, OBJ_obj2nid);
  CF_BIND_FUNCTION(symbols, OBJ_obj2txt);
  // The typed stack calls such as sk_X509_num are inline wrappers in the headers, not library
  // symbols; the struct's count and at cast to the untyped stack and use these.
  CF_BIND_FUNCTION(symbols, OPENSSL_sk_num);
  CF_BIND_FUNCTION(symbols, OPENSSL_sk_pop_free);
  CF_BIND_FUNCTION(symbols, OPENSSL_sk_value);
  // Setters such as the one for the lowest protocol version are macros over this control call, so
  // the control call is what gets bound.
  CF_BIND_FUNCTION(symbols, SSL_CTX_ctrl);
  CF_BIND_FUNCTION(symbols, SSL_CTX_free);
  CF_BIND_FUNCTION(symbols, SSL_CTX_get_cert_store);
  CF_BIND_FUNCTION(symbols, SSL_CTX_new);
  CF_BIND_FUNCTION(symbols, SSL_CTX_set_default_verify_paths);
  CF_BIND_FUNCTION(symbols, SSL_ctrl);
  CF_BIND_FUNCTION(symbols, SSL_do_handshake);
  CF_BIND_FUNCTION(symbols, SSL_free);
  CF_BIND_FUNCTION(symbols, SSL_get_error);
  CF_BIND_FUNCTION(symbols, SSL_get_ex_data);
  CF_BIND_FUNCTION(symbols, SSL_get_ex_data_X509_STORE_CTX_idx);
  CF_BIND_FUNCTION(symbols, SSL_get_verify_result);
  CF_BIND_FUNCTION(symbols, SSL_is_init_finished);
  CF_BIND_FUNCTION(symbols, SSL_new);
  CF_BIND_FUNCTION(symbols, SSL_read_ex);
  CF_BIND_FUNCTION(symbols, SSL_set1_host);
  CF_BIND_FUNCTION(symbols, SSL_set_bio);
  CF_BIND_FUNCTION(symbols, SSL_set_connect_state);
  CF_BIND_FUNCTION(symbols, SSL_set_ex_data);
  CF_BIND_FUNCTION(symbols, SSL_set_verify);
  CF_BIND_FUNCTION(symbols, SSL_shutdown);
  CF_BIND_FUNCTION(symbols, SSL_version);
  CF_BIND_FUNCTION(symbols, SSL_write_ex);
  CF_BIND_FUNCTION(symbols, TLS_client_method);
  CF_BIND_FUNCTION(symbols, X509_NAME_ENTRY_get_data);
  CF_BIND_FUNCTION(symbols, X509_NAME_ENTRY_get_object);
  CF_BIND_FUNCTION(symbols, X509_NAME_entry_count);
  CF_BIND_FUNCTION(symbols, X509_NAME_get_entry);
  CF_BIND_FUNCTION(symbols, X509_NAME_get_index_by_NID);
  CF_BIND_FUNCTION(symbols, X509_STORE_CTX_get_error);
  CF_BIND_FUNCTION(symbols, X509_STORE_CTX_get_ex_data);
  CF_BIND_FUNCTION(symbols, X509_STORE_add_cert);
  CF_BIND_FUNCTION(symbols, X509_cmp);
  CF_BIND_FUNCTION(symbols, X509_cmp_current_time);
  CF_BIND_FUNCTION(symbols, X509_free);
  CF_BIND_FUNCTION(symbols, X509_get0_notAfter);
  CF_BIND_FUNCTION(symbols, X509_get0_notBefore);
  CF_BIND_FUNCTION(symbols, X509_get0_pubkey_bitstr);
  CF_BIND_FUNCTION(symbols, X509_get_issuer_name);
  CF_BIND_FUNCTION(symbols, X509_get_subject_name);
  CF_BIND_FUNCTION(symbols, d2i_CMS_ContentInfo);
  CF_BIND_FUNCTION(symbols, d2i_X509);
  CF_BIND_FUNCTION(symbols, i2d_X509);
}

// The table is a local static, so it is built on the first call and later calls reuse it, even
// when several threads arrive at once.
const OpenSSLFunctions *loadOpenSSL() {
  static cfinternal::LibraryFunctions<OpenSSLFunctions> functions(
      {TBX_SONAME_LIBCRYPTO, TBX_SONAME_LIBSSL}, "certificates, code signatures and TLS");
  return functions.get();
}

// The pointer is followed without a test, so a caller needs an earlier loadOpenSSL that gave a
// non-null result, or an OpenSSL object already in hand.
const OpenSSLFunctions &openssl() {
  return *loadOpenSSL();
}

} // namespace security_internal
