import type { FastifyInstance } from 'fastify';
import type { Services } from '../context.ts';
import type { Router } from '../router.ts';
import { registerAccountRoutes } from './accounts.ts';
import { registerCatalogRoutes } from './catalog.ts';
import { registerProfileRoutes } from './profiles.ts';
import { registerSocialRoutes } from './social.ts';
import { registerTrackRoutes } from './tracks.ts';

export function registerApiRoutes(r: Router, app: FastifyInstance, svc: Services): void {
  registerAccountRoutes(r, app, svc);
  registerProfileRoutes(r, svc);
  registerSocialRoutes(r, svc);
  registerTrackRoutes(r, svc);
  registerCatalogRoutes(r, svc);
}
