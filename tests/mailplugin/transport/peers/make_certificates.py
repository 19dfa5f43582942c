"""Writes the TLS tests' certificates into a folder: a test CA (ca.pem) and, each with its key,
a server certificate for localhost signed by it (good), one that has expired (expired), one for
another name (other-name), and one from a CA nobody trusts (unknown-ca)."""

import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def certificate(subject, key, issuer, issuer_key, start, end, is_ca=False, dns=None):
    builder = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(start).not_valid_after(end)
               .add_extension(x509.BasicConstraints(ca=is_ca, path_length=None), critical=True))
    if dns:
        builder = builder.add_extension(x509.SubjectAlternativeName([x509.DNSName(dns)]),
                                        critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def write(folder, stem, cert, key=None):
    with open(os.path.join(folder, stem + ".pem"), "wb") as file:
        file.write(cert.public_bytes(serialization.Encoding.PEM))
    if key is not None:
        with open(os.path.join(folder, stem + ".key"), "wb") as file:
            file.write(key.private_bytes(serialization.Encoding.PEM,
                                         serialization.PrivateFormat.PKCS8,
                                         serialization.NoEncryption()))


def main(folder):
    now = datetime.datetime.now(datetime.timezone.utc)
    year = datetime.timedelta(days=365)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = certificate("Transport Test CA", ca_key, "Transport Test CA", ca_key, now - year,
                     now + year, is_ca=True)
    write(folder, "ca", ca)
    stranger_key = ec.generate_private_key(ec.SECP256R1())
    cases = {
        "good": ("localhost", ca, ca_key, now - year, now + year),
        "expired": ("localhost", ca, ca_key, now - 2 * year, now - year),
        "other-name": ("other.example", ca, ca_key, now - year, now + year),
        "unknown-ca": ("localhost", None, stranger_key, now - year, now + year),
    }
    for stem, (host, issuer, issuer_key, start, end) in cases.items():
        key = ec.generate_private_key(ec.SECP256R1())
        issuer_name = "Transport Test CA" if issuer is not None else "Stranger CA"
        write(folder, stem, certificate(host, key, issuer_name, issuer_key, start, end, dns=host),
              key)


main(sys.argv[1])
