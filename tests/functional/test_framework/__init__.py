"""Helpers for the whole-node tests."""
