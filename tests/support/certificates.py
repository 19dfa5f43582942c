"""The TLS tests' certificates, written into a folder: a test CA (ca.pem) and, each with its key
(.key), a server certificate for localhost and 127.0.0.1 signed by it (good), one that has expired
(expired), one for another name (other-name), and one for localhost and 127.0.0.1 from a CA
nobody trusts (unknown-ca).

Used as a module (`make_certificates`) and as a program: `certificates.py FOLDER`."""

import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def certificate(subject, key, issuer, issuer_key, start, end, is_ca=False, names=()):
    builder = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(start).not_valid_after(end)
               .add_extension(x509.BasicConstraints(ca=is_ca, path_length=None), critical=True))
    if names:
        builder = builder.add_extension(x509.SubjectAlternativeName(list(names)), critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def write(folder, stem, cert, key=None):
    with open(os.path.join(folder, stem + ".pem"), "wb") as file:
        file.write(cert.public_bytes(serialization.Encoding.PEM))
    if key is not None:
        with open(os.path.join(folder, stem + ".key"), "wb") as file:
            file.write(key.private_bytes(serialization.Encoding.PEM,
                                         serialization.PrivateFormat.PKCS8,
                                         serialization.NoEncryption()))


def make_certificates(folder, host_name="localhost"):
    """Writes the certificates (for host_name and 127.0.0.1) into the folder; answers the CA
    file's path."""
    now = datetime.datetime.now(datetime.timezone.utc)
    year = datetime.timedelta(days=365)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = certificate("Test CA", ca_key, "Test CA", ca_key, now - year, now + year, is_ca=True)
    write(folder, "ca", ca)
    stranger_key = ec.generate_private_key(ec.SECP256R1())
    own = (x509.DNSName(host_name), x509.IPAddress(ipaddress.ip_address("127.0.0.1")))
    cases = {
        "good": (host_name, own, "Test CA", ca_key, now - year, now + year),
        "expired": (host_name, own, "Test CA", ca_key, now - 2 * year, now - year),
        "other-name": ("other.example", (x509.DNSName("other.example"),), "Test CA", ca_key,
                       now - year, now + year),
        "unknown-ca": (host_name, own, "Stranger CA", stranger_key, now - year, now + year),
    }
    for stem, (host, names, issuer, issuer_key, start, end) in cases.items():
        key = ec.generate_private_key(ec.SECP256R1())
        write(folder, stem, certificate(host, key, issuer, issuer_key, start, end, names=names),
              key)
    return os.path.join(folder, "ca.pem")


if __name__ == "__main__":
    make_certificates(sys.argv[1])
