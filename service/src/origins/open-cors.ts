import type { FastifyInstance } from 'fastify';

export interface OpenCors {
  methods: string;
  allowHeaders: string;
  exposeHeaders: string;
  /** Also lets every page read the timing of these answers. */
  timing?: boolean;
}

/** Lets pages of any origin read this origin's answers (it holds no cookies), and answers preflights. */
export function openCors(app: FastifyInstance, { methods, allowHeaders, exposeHeaders, timing = false }: OpenCors): void {
  app.addHook('onRequest', async (req, reply) => {
    reply.header('access-control-allow-origin', '*');
    reply.header('access-control-expose-headers', exposeHeaders);
    if (timing) reply.header('timing-allow-origin', '*');
    if (req.method === 'OPTIONS') {
      reply.header('access-control-allow-methods', methods);
      reply.header('access-control-allow-headers', allowHeaders);
      reply.header('access-control-max-age', '600');
      return reply.code(204).send();
    }
  });
}
