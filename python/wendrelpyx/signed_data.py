"""What verified PKCS #7 signed data says: its content and its signers."""

from __future__ import annotations

from dataclasses import dataclass
from datetime import datetime
from typing import Optional


@dataclass(frozen=True)
class Signer:
    """One signer of signed data."""

    subject: str  # RFC 4514, as the store and the certificate give it
    serial: str  # decimal
    signing_time: Optional[datetime]  # UTC; None without the attribute
    certificate: Optional[bytes]  # DER, when the signed data carries it


@dataclass(frozen=True)
class SignedData:
    """The result of ``Session.pkcs7_verify``: the signed content (None when
    the signed data is detached) and the signers."""

    content: Optional[bytes]
    signers: tuple[Signer, ...]
