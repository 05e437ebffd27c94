"""The reference service: a local HTTPS stand-in for the Quenlix web application."""
